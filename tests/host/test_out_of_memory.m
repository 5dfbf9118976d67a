% A call whose scratch memory cannot be allocated reports it with an error,
% sets no output and leaves nothing behind: Octave goes on, and the module
% answers the next call the same way.
tilvar_use_modules ("failalloc");
randn ("state", 3);
noisy = tilvar_test_image (20, 24) + 0.05 * randn (20, 24);
args = tilvar_hard_inputs (noisy, 0.05, 6);
for attempt = 1:2
  clear out;
  expect_error ("tilvar_hard", @() tilvar_hard (args{:}), "tilvar:tilvar_hard:outOfMemory", ...
                {"scratch memory", "20 x 24"});
  try
    out = tilvar_hard (args{:});
  catch
  end
  assert (! exist ("out", "var"), "an output was set");
end
[noise, psd] = tilvar_coloured_noise (20, 24, 0.05, 16);
args = tilvar_colhard_inputs (tilvar_test_image (20, 24) + noise, 0.05, psd, 5);
clear out;
expect_error ("tilvar_colhard", @() tilvar_colhard (args{:}), "tilvar:tilvar_colhard:outOfMemory", ...
              {"scratch memory", "dft_size 16"});
args = tilvar_colshrink_inputs (args, args{9});
expect_error ("tilvar_colshrink", @() tilvar_colshrink (args{:}), "tilvar:tilvar_colshrink:outOfMemory", ...
              {"scratch memory", "dft_size 16"});
disp ("out of memory ok");
