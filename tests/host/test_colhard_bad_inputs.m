% Arguments outside what tilvar_colhard can read are answered with an error
% that names the argument; none may crash Octave or read outside an array.
tilvar_use_modules ();
randn ("state", 6);
sigma = 0.05;
[noise, psd] = tilvar_coloured_noise (20, 24, sigma, 16);
noisy = tilvar_test_image (20, 24) + noise;
good = tilvar_colhard_inputs (noisy, sigma, psd, 5);
P = 20 * 24;
order_high = good{10}; order_high(7) = P + 1;
order_zero = good{10}; order_zero(9) = 0;
order_neg = good{10}; order_neg(3) = -4;
idx_zero = good{2}; idx_zero(7, 3, 2) = 0;
set_long = good{1}; set_long(end) = 6;         % the longest length exceeds h_max 5
mask_empty = good{4}; mask_empty(:) = {[]};
dct_short = good{3}(1:8);
dct_bad = good{3}; dct_bad{7} = zeros (6);

cases = {
  % argument, value, identifier, argument the message names, words it must hold
  1,  single(good{1}),     "wrongClass",  1,  {"scale_set"};
  1,  set_long,             "outOfRange",  1,  {"scale_set", "h_max"};
  2,  double(good{2}),     "wrongClass",  2,  {"scale_indices", "uint8"};
  2,  good{2}(1:end-1),     "tooSmall",    2,  {"scale_indices", "3840"};
  2,  idx_zero,             "outOfRange",  2,  {"scale_indices", "direction 2"};
  3,  dct_short,            "tooSmall",    3,  {"dct_matrices", "9"};
  3,  ones(3),              "wrongClass",  3,  {"dct_matrices", "cell"};
  3,  dct_bad,              "badCell",     3,  {"dct_matrices", "cell 7"};
  4,  mask_empty,           "badCell",     4,  {"sector_masks"};
  4,  ones(9),              "wrongClass",  4,  {"sector_masks", "cell"};
  7,  8,                    "outOfRange",  7,  {"dft_size", "9..4096"};
  7,  4096.5,               "outOfRange",  7,  {"dft_size"};
  7,  NaN,                  "outOfRange",  7,  {"dft_size"};
  8,  psd(1:end-1),         "tooSmall",    8,  {"noise_psd", "256"};
  8,  single(psd),         "wrongClass",  8,  {"noise_psd"};
  9,  single(noisy),       "wrongClass",  9,  {"noisy_image"};
  9,  complex(noisy),      "wrongClass",  9,  {"noisy_image", "complex"};
  9,  sparse(noisy),       "wrongClass",  9,  {"noisy_image", "sparse"};
  9,  zeros(2147467264, 0), "outOfRange",  9,  {"noisy_image", "2147467263"};
  10, double(good{10}),    "wrongClass",  10, {"pixel_order", "int32"};
  10, int16(good{10}),     "wrongClass",  10, {"pixel_order"};
  10, good{10}(1:end-1),    "tooSmall",    10, {"pixel_order", "960"};
  10, order_high,           "outOfRange",  10, {"pixel_order", "entry 7"};
  10, order_zero,           "outOfRange",  10, {"pixel_order", "entry 9"};
  10, order_neg,            "outOfRange",  10, {"pixel_order", "entry 3"};
  11, [],                   "tooSmall",    11, {"noise_sigma"};
  11, 0.1i,                 "wrongClass",  11, {"noise_sigma", "complex"};
  13, uint8(good{13}),     "wrongClass",  13, {"threshold_factors"};
  13, good{13}(1:3),        "tooSmall",    13, {"threshold_factors", "shape of"};
  14, 0,                    "outOfRange",  14, {"h_max"};
  14, 16384.5,              "outOfRange",  14, {"h_max"};
  14, 17,                   "tooSmall",    3,  {"dct_matrices", "33"};
  15, NaN,                  "outOfRange",  15, {"max_coverage"};
  15, 2147483647.5,         "outOfRange",  15, {"max_coverage"};
};
for k = 1:rows (cases)
  [pos, value, what, named, words] = cases{k, :};
  args = good;
  args{pos} = value;
  expect_error (sprintf ("case %d (argument %d)", k, pos), @() tilvar_colhard (args{:}), ...
                ["tilvar:tilvar_colhard:" what], [words, {sprintf("(argument %d)", named)}]);
end

% Edges that are accepted: the smallest grid, a threshold table of exactly
% the largest shape, the smallest limit.
base = tilvar_colhard (good{:});
args = good; args{7} = 9; args{8} = ones (9);
assert (all (isfinite (tilvar_colhard (args{:})(:))));
args = good; args{15} = -2147483649;             % rounds to -2^31: as unsigned, skips nothing
assert (isequaln (tilvar_colhard (args{:}), base));

% A filter stopped by a shape larger than the factor table gives its output
% back before the error: none is set.
args = good; args{13} = good{13}(1:3);
clear out;
try
  out = tilvar_colhard (args{:});
catch
end
assert (! exist ("out", "var"), "an output was set");

% Octave is still here and the module still works.
assert (isequaln (tilvar_colhard (good{:}), base));
disp ("colhard bad inputs ok");
