% A wrong number of inputs prints the module's one message and sets no
% output; the earlier argument list has its own counts and message.
tilvar_use_modules ();
expect_count_messages (@tilvar_hard, [0 1 12 15 20], ...
  "Ooops. The mex function is called with %d arguments, whilst there must be 13 or 14!\n");

clear tilvar_hard;
rmpath (getenv ("TILVAR_MEX_DIR"));
tilvar_use_modules ("earlier");
expect_count_messages (@tilvar_hard, [0 11 14], ...
  "Ooops. The mex function is called with %d arguments, whilst there must be either 12 or 13!\n");
disp ("counts ok");
