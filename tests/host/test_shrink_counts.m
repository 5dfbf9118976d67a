% A wrong number of inputs prints tilvar_shrink's one message and sets no
% output; the earlier argument list has its own counts and message.
tilvar_use_modules ();
clear out;
for n = [0 1 8 11 20]
  args = num2cell (zeros (1, n));
  text = evalc ("tilvar_shrink (args{:})");
  expected = sprintf ("Ooops. The mex function is called with %d arguments, whilst there must be either 9 or 10!\n", n);
  assert (strcmp (text, expected), "message for %d inputs: [%s]", n, text);
  try
    out = tilvar_shrink (args{:});
    error ("an output was set for %d inputs", n);
  catch err
    assert (! exist ("out", "var"), "an output was set for %d inputs", n);
  end
end

clear tilvar_shrink;
rmpath (getenv ("TILVAR_MEX_DIR"));
tilvar_use_modules ("earlier");
for n = [0 7 10]
  args = num2cell (zeros (1, n));
  text = evalc ("tilvar_shrink (args{:})");
  expected = sprintf ("Ooops. The mex function is called with %d arguments, whilst there must be either 8 or 9!\n", n);
  assert (strcmp (text, expected), "earlier list, message for %d inputs: [%s]", n, text);
end
disp ("shrink counts ok");
