% A call whose scratch memory cannot be allocated (a test build whose every
% allocation fails) reports it with an error naming the sizes, sets no output
% and leaves nothing behind: Octave goes on, and the module answers the next
% call the same way.
randn ("state", 3);
noisy = tilvar_test_image (20, 24) + 0.05 * randn (20, 24);
hard = tilvar_hard_inputs (noisy, 0.05, 6);
shrink = tilvar_shrink_inputs (noisy, noisy, 0.05, 6);
[noise, psd] = tilvar_coloured_noise (20, 24, 0.05, 16);
colhard = tilvar_colhard_inputs (tilvar_test_image (20, 24) + noise, 0.05, psd, 5);
colshrink = tilvar_colshrink_inputs (colhard, colhard{9});
cases = {
  % module, build, arguments, words of the message
  "tilvar_hard",      "failalloc",         hard,            {"20 x 24", "h_max 6"};
  "tilvar_hard",      "failalloc/earlier", hard(1:12),      {"20 x 24", "h_max 6"};
  "tilvar_shrink",    "failalloc",         shrink,          {"20 x 24", "h_max 6"};
  "tilvar_shrink",    "failalloc/earlier", shrink(1:8),     {"20 x 24", "h_max 6"};
  "tilvar_colhard",   "failalloc",         colhard,         {"20 x 24", "h_max 5", "dft_size 16"};
  "tilvar_colshrink", "failalloc",         colshrink,       {"20 x 24", "h_max 5", "dft_size 16"};
};
for k = 1:rows (cases)
  [module, build, args, words] = cases{k, :};
  tilvar_use_modules (build);
  fn = str2func (module);
  what = sprintf ("%s (%s)", module, build);
  for attempt = 1:2
    expect_error (what, @() fn (args{:}), ["tilvar:" module ":outOfMemory"], ...
                  [{"scratch memory"}, words]);
    clear out;
    try
      out = fn (args{:});
    catch
    end
    assert (! exist ("out", "var"), "%s: an output was set", what);
  end
end
disp ("out of memory ok");
