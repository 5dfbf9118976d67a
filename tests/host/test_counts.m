% A wrong number of inputs sets no output, in every module and argument
% list. The white-noise modules print their one message (the count in place
% of %d); the coloured modules, which take exactly their count, raise
% tilvar:<module>:inputCount with a message naming the count they take and
% the count they got.
white = "Ooops. The mex function is called with %d arguments, whilst there must be ";
cases = {
  % module, build, input counts, the message printed, or the count an error names
  "tilvar_hard",      "current", [0 1 12 15 20], [white "13 or 14!\n"];
  "tilvar_hard",      "earlier", [0 11 14],      [white "either 12 or 13!\n"];
  "tilvar_shrink",    "current", [0 1 8 11 20],  [white "either 9 or 10!\n"];
  "tilvar_shrink",    "earlier", [0 7 10],       [white "either 8 or 9!\n"];
  "tilvar_colhard",   "current", [0 14 16],      15;
  "tilvar_colshrink", "current", [0 15 17],      16;
};
for k = 1:rows (cases)
  [module, build, counts, expected] = cases{k, :};
  tilvar_use_modules (build);
  fn = str2func (module);
  for n = counts
    what = sprintf ("%s (%s), %d inputs", module, build, n);
    args = num2cell (zeros (1, n));
    if ischar (expected)
      text = evalc ("fn (args{:})");
      assert (strcmp (text, sprintf (expected, n)), "%s: printed [%s]", what, text);
    else
      expect_error (what, @() fn (args{:}), ["tilvar:" module ":inputCount"], ...
                    {sprintf("exactly %d", expected), sprintf("called with %d", n)});
    end
    clear out;
    try
      evalc ("out = fn (args{:});");  % the message again, not shown
    catch
    end
    assert (! exist ("out", "var"), "%s: an output was set", what);
  end
end
disp ("counts ok");
