% Arguments outside what tilvar_colshrink can read are answered with an
% error that names the argument; none may crash Octave or read outside an
% array. The checks it shares with tilvar_colhard are tried there in full.
tilvar_use_modules ();
randn ("state", 8);
sigma = 0.05;
[noise, psd] = tilvar_coloured_noise (20, 24, sigma, 16);
noisy = tilvar_test_image (20, 24) + noise;
hard = tilvar_colhard_inputs (noisy, sigma, psd, 5);
good = tilvar_colshrink_inputs (hard, noisy);
order_high = good{10}; order_high(5) = 20 * 24 + 1;

cases = {
  % argument, value, identifier, argument the message names, words it must hold
  2,  double(good{2}),     "wrongClass",  2,  {"scale_indices", "uint8"};
  7,  8,                    "outOfRange",  7,  {"dft_size", "9..4096"};
  8,  psd(1:end-1),         "tooSmall",    8,  {"noise_psd", "256"};
  9,  complex(noisy),      "wrongClass",  9,  {"noisy_image", "complex"};
  10, order_high,           "outOfRange",  10, {"pixel_order", "entry 5"};
  13, 0,                    "outOfRange",  13, {"h_max"};
  13, 17,                   "tooSmall",    3,  {"dct_matrices", "33"};
  14, noisy(1:end-1),       "tooSmall",    14, {"pilot_image", "480"};
  14, single(noisy),       "wrongClass",  14, {"pilot_image"};
  14, complex(noisy),      "wrongClass",  14, {"pilot_image", "complex"};
  15, [],                   "tooSmall",    15, {"wiener_factor"};
  15, int8(1),             "wrongClass",  15, {"wiener_factor"};
  16, NaN,                  "outOfRange",  16, {"max_coverage"};
};
for k = 1:rows (cases)
  [pos, value, what, named, words] = cases{k, :};
  args = good;
  args{pos} = value;
  expect_error (sprintf ("case %d (argument %d)", k, pos), @() tilvar_colshrink (args{:}), ...
                ["tilvar:tilvar_colshrink:" what], [words, {sprintf("(argument %d)", named)}]);
end

assert (all (isfinite (tilvar_colshrink (good{:})(:))));
disp ("colshrink bad inputs ok");
