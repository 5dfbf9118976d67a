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
% Sector s (1..8, as the messages count it) is cell (a, b, s).
corner = squeeze (good{10}(good{3}(1, 1, :)));
cell_of = @(s) sub2ind ([6 6 8], corner(mod (s + 3, 8) + 1), corner(mod (s + 4, 8) + 1), s);
mask_empty = good{5}; mask_empty{cell_of (3)} = [];
mask_small = good{5}; mask_small{cell_of (1)} = uint8 (ones (10));
mask_double = good{5}; mask_double{cell_of (6)} = ones (11);
mask_char = good{5}; mask_char{cell_of (8)} = repmat ("a", 11, 11);
mask_sparse = good{5}; mask_sparse{cell_of (2)} = sparse (true (11));
mask_handle = good{5}; mask_handle{cell_of (5)} = @sin;
mask_object = good{5}; mask_object{cell_of (4)} = containers.Map ();
dct_complex = good{9}; dct_complex{5} = complex (dct_complex{5});
set_below_half = good{10}; set_below_half(1) = 0.49;
set_half = good{10}; set_half(1) = 0.5;
% Cells that no pixel selects: the largest lengths toward sector 0 are never
% used together at this h_max in every direction (checked below: the call works).
used = false (6, 6, 8);
for i = 1:P
  h = squeeze (good{10}(good{3}(i + (0:7) * P)));
  for s = 0:7
    used(h(mod (s + 4, 8) + 1), h(mod (s + 5, 8) + 1), s + 1) = true;
  end
end
unused = find (! used(:));
assert (numel (unused) >= 2, "the fixture selects nearly every mask");
mask_unused = good{5};
mask_unused{unused(1)} = @sin;
mask_unused{unused(2)} = containers.Map ();

cases = {
  % argument, value, identifier, argument the message names, words it must hold
  1,  "20",                 "wrongClass",  1,  {"image_rows"};
  1,  [],                   "tooSmall",    1,  {"image_rows"};
  1,  NaN,                  "outOfRange",  1,  {"image_rows"};
  1,  -2,                   "outOfRange",  1,  {"image_rows"};
  1,  2147467264,           "outOfRange",  1,  {"image_rows", "2147467263"};
  2,  Inf,                  "outOfRange",  2,  {"image_cols"};
  2,  3e9,                  "outOfRange",  2,  {"image_cols"};
  2,  25,                   "tooSmall",    3,  {"scale_indices"};     % M*N*8 grows past the array
  3,  double(good{3}),     "wrongClass",  3,  {"scale_indices", "uint8"};
  3,  good{3}(1:end-1),     "tooSmall",    3,  {"scale_indices", "3840"};
  3,  idx_zero,             "outOfRange",  3,  {"scale_indices", "direction 2"};
  3,  idx_high,             "outOfRange",  3,  {"scale_indices", "direction 8"};
  4,  0,                    "outOfRange",  4,  {"h_max"};
  4,  NaN,                  "outOfRange",  4,  {"h_max"};
  4,  16384.5,              "outOfRange",  4,  {"h_max", "16384"};
  4,  int32(6),            "wrongClass",  4,  {"h_max"};
  4,  7,                    "tooSmall",    9,  {"dct_matrices", "13"}; % 13 matrices needed, 11 given
  5,  ones(11),            "wrongClass",  5,  {"sector_masks", "cell"};
  5,  masks_short,          "badCell",     5,  {"sector_masks"};
  5,  mask_empty,           "badCell",     5,  {"sector_masks", "sector 3", sprintf("cell %d,", cell_of (3))};
  5,  mask_small,           "badCell",     5,  {"sector_masks", "121"};
  5,  mask_double,          "badCell",     5,  {"sector_masks", "double"};
  5,  mask_char,            "badCell",     5,  {"sector_masks"};
  5,  mask_sparse,          "badCell",     5,  {"sector_masks"};
  5,  mask_handle,          "badCell",     5,  {"sector_masks", "function_handle"};
  5,  mask_object,          "badCell",     5,  {"sector_masks", "sector 4", sprintf("cell %d,", cell_of (4))};
  6,  single(noisy),       "wrongClass",  6,  {"noisy_image"};
  6,  noisy(1:end-1),       "tooSmall",    6,  {"noisy_image", "480"};
  6,  sparse(noisy),       "wrongClass",  6,  {"noisy_image", "sparse"};
  6,  complex(noisy),      "wrongClass",  6,  {"noisy_image", "complex"};
  8,  [],                   "tooSmall",    8,  {"noise_sigma"};
  8,  {0.1},                "wrongClass",  8,  {"noise_sigma"};
  8,  0.1i,                 "wrongClass",  8,  {"noise_sigma", "complex"};
  9,  dct_short,            "tooSmall",    9,  {"dct_matrices", "11"};
  9,  dct_bad,              "badCell",     9,  {"dct_matrices", "cell 7"};
  9,  dct_int,              "badCell",     9,  {"dct_matrices", "cell 3"};
  9,  dct_complex,          "badCell",     9,  {"dct_matrices", "cell 5"};
  9,  good{9}{11},          "wrongClass",  9,  {"dct_matrices", "cell"};
  10, single(good{10}),    "wrongClass",  10, {"scale_set"};
  10, zeros(0, 5),         "tooSmall",    10, {"scale_set"};
  10, set_long,             "outOfRange",  10, {"scale_set", "h_max"};
  10, set_nan,              "outOfRange",  10, {"scale_set"};
  10, set_below_half,       "outOfRange",  10, {"scale_set", "entry 1"};
  11, NaN,                  "outOfRange",  11, {"max_coverage"};
  11, 1e10,                 "outOfRange",  11, {"max_coverage"};
  11, 2147483647.5,         "outOfRange",  11, {"max_coverage"};
  11, -2147483649.5,        "outOfRange",  11, {"max_coverage"};
  12, good{12}(1:120),      "tooSmall",    12, {"threshold_factors", "121"};
  12, uint8(good{12}),     "wrongClass",  12, {"threshold_factors"};
  12, complex(good{12}),   "wrongClass",  12, {"threshold_factors", "complex"};
  13, [],                   "tooSmall",    13, {"use_proportional_alignment"};
  13, true,                 "wrongClass",  13, {"use_proportional_alignment"};
  14, ones(19, 24),        "tooSmall",    14, {"noise_sigma_map"};
  14, single(ones(20, 24)), "wrongClass", 14, {"noise_sigma_map"};
};

expect_argument_errors (@tilvar_hard, "tilvar_hard", good, cases);

% The values next to the rejected ones are accepted: they round into range.
edges = {
  % argument, value, result equal to the call with good{:}
  10, set_half,           true;    % 0.5 rounds to 1, the entry's own length
  11, 2147483647.4,       true;    % rounds to the largest int32: no pixel skipped
  11, -2147483649,        false;   % rounds to the smallest int32: every pixel skipped
  5,  mask_unused,        true;    % cells no pixel selects may hold anything
};
expect_accepted_edges (@tilvar_hard, good, edges);
args = good; args{1} = 2147467263; args{2} = 0;   % the largest side, no pixel
assert (isequal (size (tilvar_hard (args{:})), [2147467263 0]));

% So many pixels that M*N*8 does not fit the build's sizes.
args = good; args{1} = 2147483647; args{2} = 2147483647;
expect_error ("huge image", @() tilvar_hard (args{:}), "tilvar:tilvar_hard:outOfRange", {"image_rows"});

% Octave is still here and the module still works.
out = tilvar_hard (good{:});
assert (all (isfinite (out(:))));
disp ("bad inputs ok");
