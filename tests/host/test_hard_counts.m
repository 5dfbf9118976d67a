% A wrong number of inputs prints the module's one message and sets no
% output; the earlier argument list has its own counts and message.
tilvar_use_modules ();
clear out;
for n = [0 1 12 15 20]
  args = num2cell (zeros (1, n));
  text = evalc ("tilvar_hard (args{:})");
  expected = sprintf ("Ooops. The mex function is called with %d arguments, whilst there must be 13 or 14!\n", n);
  assert (strcmp (text, expected), "message for %d inputs: [%s]", n, text);
  try
    out = tilvar_hard (args{:});
    error ("an output was set for %d inputs", n);
  catch err
    assert (! exist ("out", "var"), "an output was set for %d inputs", n);
  end
end

clear tilvar_hard;
rmpath (getenv ("TILVAR_MEX_DIR"));
tilvar_use_modules ("earlier");
for n = [0 11 14]
  args = num2cell (zeros (1, n));
  text = evalc ("tilvar_hard (args{:})");
  expected = sprintf ("Ooops. The mex function is called with %d arguments, whilst there must be either 12 or 13!\n", n);
  assert (strcmp (text, expected), "earlier list, message for %d inputs: [%s]", n, text);
end
disp ("counts ok");
