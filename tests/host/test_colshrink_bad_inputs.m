% Arguments outside what tilvar_colshrink can read are answered with an
% error that names the argument; none may crash Octave or read outside an
% array. The checks it shares with tilvar_colhard are tried there in full,
% and here once each, so that every one of its error paths runs (and is
% checked for leaks in the sanitized build).
tilvar_use_modules ();
randn ("state", 8);
sigma = 0.05;
[noise, psd] = tilvar_coloured_noise (20, 24, sigma, 16);
noisy = tilvar_test_image (20, 24) + noise;
hard = tilvar_colhard_inputs (noisy, sigma, psd, 5);
good = tilvar_colshrink_inputs (hard, noisy);
order_high = good{10}; order_high(5) = 20 * 24 + 1;
idx_zero = good{2}; idx_zero(7, 3, 2) = 0;
set_long = good{1}; set_long(end) = 6;         % the longest length exceeds h_max 5
dct_bad = good{3}; dct_bad{7} = zeros (6);
mask_empty = good{4}; mask_empty(:) = {[]};

cases = {
  % argument, value, identifier, argument the message names, words it must hold
  1,  set_long,             "outOfRange",  1,  {"scale_set", "h_max"};
  2,  double(good{2}),     "wrongClass",  2,  {"scale_indices", "uint8"};
  2,  good{2}(1:end-1),     "tooSmall",    2,  {"scale_indices", "3840"};
  2,  idx_zero,             "outOfRange",  2,  {"scale_indices", "direction 2"};
  3,  ones(3),              "wrongClass",  3,  {"dct_matrices", "cell"};
  3,  dct_bad,              "badCell",     3,  {"dct_matrices", "cell 7"};
  4,  mask_empty,           "badCell",     4,  {"sector_masks"};
  7,  8,                    "outOfRange",  7,  {"dft_size", "9..4096"};
  8,  psd(1:end-1),         "tooSmall",    8,  {"noise_psd", "256"};
  9,  complex(noisy),      "wrongClass",  9,  {"noisy_image", "complex"};
  9,  zeros(2147467264, 0), "outOfRange",  9,  {"noisy_image", "2147467263"};
  10, order_high,           "outOfRange",  10, {"pixel_order", "entry 5"};
  10, double(good{10}),    "wrongClass",  10, {"pixel_order", "int32"};
  10, good{10}(1:end-1),    "tooSmall",    10, {"pixel_order", "960"};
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
