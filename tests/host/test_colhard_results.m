% tilvar_colhard on realistic inputs: coloured noise is removed, the inputs
% are left alone, and the size-specialised and run-time paths agree.
tilvar_use_modules ();
randn ("state", 21);
sigma = 25 / 255;
clean = tilvar_test_image (48, 56);
[noise, psd] = tilvar_coloured_noise (48, 56, sigma);
noisy = clean + noise;
psnr = @(x) 10 * log10 (1 / mean ((x(:) - clean(:)) .^ 2));

for h_max = [3 6 13]              % 3 and 13 run with run-time sizes, 6 specialised
  args = tilvar_colhard_inputs (noisy, sigma, psd, h_max);
  before = args;
  out = tilvar_colhard (args{:});
  assert (isa (out, "double") && isreal (out) && isequal (size (out), [48 56]));
  assert (all (isfinite (out(:))), "h_max %d: non-finite output", h_max);
  assert (all (out(:) >= 0 & out(:) <= 1 + 1e-6), "h_max %d: output outside [0, 1]", h_max);
  assert (isequal (args, before), "h_max %d: an input changed", h_max);
  assert (psnr (out) > psnr (noisy) + 3, "h_max %d: %.2f dB from %.2f dB", h_max, psnr (out), psnr (noisy));
end

% The table path (any other grid side) gives nearly the same result: the same
% spectrum sampled more finely gives nearly the same levels, though a
% coefficient near its threshold may go the other way.
args = tilvar_colhard_inputs (noisy, sigma, psd, 6);
base = tilvar_colhard (args{:});
[~, psd40] = tilvar_coloured_noise (1, 1, sigma, 40);
a = args; a{7} = 40; a{8} = psd40;
other = tilvar_colhard (a{:});
assert (mean (abs (other(:) - base(:))) < 1e-2, "dft_size 40 differs by %g", mean (abs (other(:) - base(:))));
assert (abs (psnr (other) - psnr (base)) < 0.5);

% The pixel order and keys are used as given: the keys in the order they are
% met (int32 or uint32 alike), a raster order giving every pixel its own key.
a = args; a{10} = uint32 (args{10});
assert (isequaln (tilvar_colhard (a{:}), base), "uint32 order differs");
P = 48 * 56;
a = args; a{10} = int32 ([(1:P)'; (1:P)']);
raster = tilvar_colhard (a{:});
assert (all (isfinite (raster(:))) && psnr (raster) > psnr (noisy) + 3);

% Coverage: a limit of -2 rounds to -1, the largest unsigned limit (nothing
% skipped); 0 lets a pixel serve only while nothing covers it.
a = args; a{15} = -2;
assert (isequaln (tilvar_colhard (a{:}), base), "a negative limit must skip nothing");
a = args; a{15} = 0;
assert (all (isfinite (tilvar_colhard (a{:})(:))));

% noise_sigma 0: every level 0, the residual variance floored; the result is
% the noisy image, clipped, up to rounding and the working copy's jitter
% (at most 255e-7).
a = args; a{11} = 0;
out = tilvar_colhard (a{:});
assert (all (isfinite (out(:))));
assert (max (abs (out(:) - min (max (noisy(:), 0), 1))) < 3e-5, "sigma 0 is not the noisy image");

% Empty images.
for sz = {[0 0], [0 5], [4 0]}
  a = args;
  a{9} = zeros (sz{1});
  a{2} = zeros ([sz{1} 8], "uint8");
  a{10} = zeros (0, 1, "int32");
  out = tilvar_colhard (a{:});
  assert (isequal (size (out), sz{1}));
end
disp ("colhard results ok");
