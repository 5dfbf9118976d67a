% tilvar_colshrink on realistic inputs: it refines tilvar_colhard's result,
% leaves its inputs alone, and follows its wiener_factor and noise_sigma.
tilvar_use_modules ();
randn ("state", 23);
sigma = 25 / 255;
clean = tilvar_test_image (64, 64);
[noise, psd] = tilvar_coloured_noise (64, 64, sigma);
noisy = clean + noise;
psnr = @(x) 10 * log10 (1 / mean ((x(:) - clean(:)) .^ 2));

for h_max = [3 6 12]              % 3 and 12 run with run-time sizes, 6 specialised
  hard_args = tilvar_colhard_inputs (noisy, sigma, psd, h_max);
  pilot = tilvar_colhard (hard_args{:});
  args = tilvar_colshrink_inputs (hard_args, pilot);
  before = args;
  out = tilvar_colshrink (args{:});
  assert (isa (out, "double") && isreal (out) && isequal (size (out), [64 64]));
  assert (all (isfinite (out(:))) && all (out(:) >= 0 & out(:) <= 1 + 1e-6), "h_max %d", h_max);
  assert (isequal (args, before), "h_max %d: an input changed", h_max);
  assert (psnr (out) > psnr (pilot), "h_max %d: %.2f dB after %.2f dB", h_max, psnr (out), psnr (pilot));
end

args = tilvar_colshrink_inputs (hard_args, pilot);
% No noise, or no noise variance: finite values; with noise_sigma 0 the
% clipped noisy image, up to rounding.
a = args; a{11} = 0;
out = tilvar_colshrink (a{:});
assert (max (abs (out(:) - min (max (noisy(:), 0), 1))) < 1e-5, "sigma 0 is not the noisy image");
a = args; a{15} = 0;
assert (all (isfinite (tilvar_colshrink (a{:})(:))), "wiener_factor 0");
% The pilot steers the result: the clean image as pilot does better still.
a = args; a{14} = clean;
assert (psnr (tilvar_colshrink (a{:})) > psnr (out));

% Empty images.
for sz = {[0 0], [0 5], [4 0]}
  a = args;
  a{9} = zeros (sz{1});
  a{14} = zeros (sz{1});
  a{2} = zeros ([sz{1} 8], "uint8");
  a{10} = zeros (0, 1, "int32");
  assert (isequal (size (tilvar_colshrink (a{:})), sz{1}));
end
disp ("colshrink results ok");
