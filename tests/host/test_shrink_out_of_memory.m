% A tilvar_shrink call whose scratch memory cannot be allocated reports it
% with an error, sets no output and leaves nothing behind: Octave goes on,
% and the module answers the next call the same way.
tilvar_use_modules ("failalloc");
randn ("state", 3);
noisy = tilvar_test_image (20, 24) + 0.05 * randn (20, 24);
args = tilvar_shrink_inputs (noisy, noisy, 0.05, 6);
for attempt = 1:2
  clear out;
  expect_error ("tilvar_shrink", @() tilvar_shrink (args{:}), "tilvar:tilvar_shrink:outOfMemory", ...
                {"scratch memory", "20 x 24"});
  try
    out = tilvar_shrink (args{:});
  catch
  end
  assert (! exist ("out", "var"), "an output was set");
end
disp ("shrink out of memory ok");
