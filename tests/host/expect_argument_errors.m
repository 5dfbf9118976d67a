function expect_argument_errors (fn, module, good, cases)
  % Each row of cases is {argument, value, what, argument named, words}: the
  % call fn (good{:}) with that argument replaced by value must fail with the
  % identifier tilvar:<module>:<what> and a message holding every word and
  % "(argument <named>)".
  for k = 1:rows (cases)
    [pos, value, what, named, words] = cases{k, :};
    args = good;
    args{pos} = value;
    expect_error (sprintf ("case %d (argument %d)", k, pos), @() fn (args{:}), ...
                  ["tilvar:" module ":" what], [words, {sprintf("(argument %d)", named)}]);
  end
end
