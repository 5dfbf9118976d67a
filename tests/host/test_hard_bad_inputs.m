% Arguments outside what the module can read are answered with an error that
% names the argument; none of them may crash Octave or read outside an array.
tilvar_use_modules ();
randn ("state", 5);
noisy = tilvar_test_image (20, 24) + 0.05 * randn (20, 24);
good = tilvar_hard_inputs (noisy, 0.05, 6);
P = 20 * 24;
masks_short = good{5}(1:100);
dct_short = good{9}(1:10);
dct_bad = good{9}; dct_bad{7} = zeros (6);
dct_int = good{9}; dct_int{3} = int32 (dct_int{3});
idx_zero = good{3}; idx_zero(7, 3, 2) = 0;
idx_high = good{3}; idx_high(1, 1, 8) = numel (good{10}) + 1;
set_long = good{10}; set_long(end) = 7;        % the longest length exceeds h_max 6
set_nan = good{10}; set_nan(1) = NaN;          % index 1 is used by the border pixels
% The masks a corner pixel selects: its lengths toward the image are 1.
corner = squeeze (good{10}(good{3}(1, 1, :)));
cell_of = @(s) sub2ind ([6 6 8], corner(mod (s + 4, 8) + 1), corner(mod (s + 5, 8) + 1), s + 1);
mask_empty = good{5}; mask_empty{cell_of (2)} = [];
mask_small = good{5}; mask_small{cell_of (0)} = uint8 (ones (10));
mask_double = good{5}; mask_double{cell_of (5)} = ones (11);
mask_char = good{5}; mask_char{cell_of (7)} = repmat ("a", 11, 11);
mask_sparse = good{5}; mask_sparse{cell_of (1)} = sparse (true (11));

cases = {
  % argument, value, identifier, words the message must hold
  1,  "20",                 "wrongClass",  {"image_rows", "argument 1"};
  1,  [],                   "tooSmall",    {"image_rows"};
  1,  NaN,                  "outOfRange",  {"image_rows"};
  1,  -2,                   "outOfRange",  {"image_rows"};
  2,  Inf,                  "outOfRange",  {"image_cols", "argument 2"};
  2,  3e9,                  "outOfRange",  {"image_cols"};
  2,  25,                   "tooSmall",    {"scale_indices"};     % M*N*8 grows past the array
  3,  double(good{3}),     "wrongClass",  {"scale_indices", "uint8"};
  3,  good{3}(1:end-1),     "tooSmall",    {"scale_indices", "3840"};
  3,  idx_zero,             "outOfRange",  {"scale_indices", "direction 2"};
  3,  idx_high,             "outOfRange",  {"scale_indices", "direction 8"};
  4,  0,                    "outOfRange",  {"h_max", "argument 4"};
  4,  NaN,                  "outOfRange",  {"h_max"};
  4,  1e6,                  "outOfRange",  {"h_max"};
  4,  int32(6),            "wrongClass",  {"h_max"};
  4,  7,                    "tooSmall",    {"dct_matrices", "13"}; % 13 matrices needed, 11 given
  5,  ones(11),            "wrongClass",  {"sector_masks", "cell"};
  5,  masks_short,          "badCell",     {"sector_masks"};
  5,  mask_empty,           "badCell",     {"sector_masks", "sector 2"};
  5,  mask_small,           "badCell",     {"sector_masks", "121"};
  5,  mask_double,          "badCell",     {"sector_masks", "double"};
  5,  mask_char,            "badCell",     {"sector_masks"};
  5,  mask_sparse,          "badCell",     {"sector_masks"};
  6,  single(noisy),       "wrongClass",  {"noisy_image", "argument 6"};
  6,  noisy(1:end-1),       "tooSmall",    {"noisy_image", "480"};
  6,  sparse(noisy),       "wrongClass",  {"noisy_image", "sparse"};
  8,  [],                   "tooSmall",    {"noise_sigma"};
  8,  {0.1},                "wrongClass",  {"noise_sigma"};
  9,  dct_short,            "tooSmall",    {"dct_matrices", "11"};
  9,  dct_bad,              "badCell",     {"dct_matrices", "cell 7"};
  9,  dct_int,              "badCell",     {"dct_matrices", "cell 3"};
  9,  good{9}{11},          "wrongClass",  {"dct_matrices", "cell"};
  10, single(good{10}),    "wrongClass",  {"scale_set"};
  10, zeros(0, 5),         "tooSmall",    {"scale_set"};
  10, set_long,             "outOfRange",  {"scale_set", "h_max"};
  10, set_nan,              "outOfRange",  {"scale_set"};
  11, NaN,                  "outOfRange",  {"max_coverage"};
  11, 1e10,                 "outOfRange",  {"max_coverage"};
  12, good{12}(1:120),      "tooSmall",    {"threshold_factors", "121"};
  12, uint8(good{12}),     "wrongClass",  {"threshold_factors"};
  13, [],                   "tooSmall",    {"use_proportional_alignment"};
  13, true,                 "wrongClass",  {"use_proportional_alignment"};
  14, ones(19, 24),        "tooSmall",    {"noise_sigma_map", "argument 14"};
  14, single(ones(20, 24)), "wrongClass", {"noise_sigma_map"};
};

for k = 1:rows (cases)
  [pos, value, what, words] = cases{k, :};
  args = good;
  args{pos} = value;
  expect_error (sprintf ("case %d (argument %d)", k, pos), @() tilvar_hard (args{:}), ...
                ["tilvar:tilvar_hard:" what], words);
end

% So many pixels that M*N*8 does not fit the build's sizes.
args = good; args{1} = 2147483647; args{2} = 2147483647;
expect_error ("huge image", @() tilvar_hard (args{:}), "tilvar:tilvar_hard:outOfRange", {"image_rows"});

% Octave is still here and the module still works.
out = tilvar_hard (good{:});
assert (all (isfinite (out(:))));
disp ("bad inputs ok");
