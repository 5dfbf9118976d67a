% A wrong number of inputs prints tilvar_shrink's one message and sets no
% output; the earlier argument list has its own counts and message.
tilvar_use_modules ();
expect_count_messages (@tilvar_shrink, [0 1 8 11 20], ...
  "Ooops. The mex function is called with %d arguments, whilst there must be either 9 or 10!\n");

clear tilvar_shrink;
rmpath (getenv ("TILVAR_MEX_DIR"));
tilvar_use_modules ("earlier");
expect_count_messages (@tilvar_shrink, [0 7 10], ...
  "Ooops. The mex function is called with %d arguments, whilst there must be either 8 or 9!\n");
disp ("shrink counts ok");
