% Arguments outside what tilvar_shrink can read are answered with an error
% that names the argument; none of them may crash Octave or read outside an
% array. The values next to the rejected ones are accepted.
tilvar_use_modules ();
randn ("state", 5);
noisy = tilvar_test_image (20, 24) + 0.05 * randn (20, 24);
pilot = min (max (noisy, 0), 1);
good = tilvar_shrink_inputs (noisy, pilot, 0.05, 6);
P = 20 * 24;
masks_short = good{2}(1:100);
dct_short = good{5}(1:10);
dct_bad = good{5}; dct_bad{7} = zeros (6);
dct_int = good{5}; dct_int{3} = int32 (dct_int{3});
dct_complex = good{5}; dct_complex{5} = complex (dct_complex{5});
idx_zero = good{1}; idx_zero(7, 3, 2) = 0;
idx_high = good{1}; idx_high(1, 1, 8) = numel (good{6}) + 1;
set_nan = good{6}; set_nan(end + 1) = NaN;       % unused entries count too
set_negative = good{6}; set_negative(end + 1) = -1;
set_below_half = good{6}; set_below_half(1) = 0.49;
set_half = good{6}; set_half(1) = 0.5;
set_too_long = good{6}; set_too_long(end + 1) = 16384.5;
set_longest = good{6}; set_longest(end + 1) = 16384.49;
set_longer = good{6}; set_longer(end + 1) = 7;   % h_max 7 needs 13 matrices, 11 given
added = sprintf ("entry %d", numel (good{6}) + 1);
% The masks a corner pixel selects: its lengths toward the image are 1.
% Sector s (1..8, as the messages count it) is cell (a, b, s).
corner = squeeze (good{6}(good{1}(1, 1, :)));
cell_of = @(s) sub2ind ([6 6 8], corner(mod (s + 3, 8) + 1), corner(mod (s + 4, 8) + 1), s);
mask_empty = good{2}; mask_empty{cell_of (3)} = [];
mask_small = good{2}; mask_small{cell_of (1)} = uint8 (ones (10));
mask_double = good{2}; mask_double{cell_of (6)} = ones (11);
mask_handle = good{2}; mask_handle{cell_of (5)} = @sin;
mask_object = good{2}; mask_object{cell_of (4)} = containers.Map ();

base = tilvar_shrink (good{:});
cases = {
  % argument, value, identifier, argument the message names, words it must hold
  1,  double(good{1}),      "wrongClass",  1,  {"scale_indices", "uint8"};
  1,  good{1}(1:end-1),     "tooSmall",    1,  {"scale_indices", "3840"};
  1,  idx_zero,             "outOfRange",  1,  {"scale_indices", "direction 2"};
  1,  idx_high,             "outOfRange",  1,  {"scale_indices", "direction 8"};
  2,  ones(11),            "wrongClass",  2,  {"sector_masks", "cell"};
  2,  masks_short,          "badCell",     2,  {"sector_masks"};
  2,  mask_empty,           "badCell",     2,  {"sector_masks", "sector 3", sprintf("cell %d,", cell_of (3))};
  2,  mask_small,           "badCell",     2,  {"sector_masks", "121"};
  2,  mask_double,          "badCell",     2,  {"sector_masks", "double"};
  2,  mask_handle,          "badCell",     2,  {"sector_masks", "function_handle"};
  2,  mask_object,          "badCell",     2,  {"sector_masks", "sector 4", sprintf("cell %d,", cell_of (4))};
  3,  single(noisy),       "wrongClass",  3,  {"noisy_image"};
  3,  sparse(noisy),       "wrongClass",  3,  {"noisy_image", "sparse"};
  3,  complex(noisy),      "wrongClass",  3,  {"noisy_image", "complex"};
  3,  {noisy},              "wrongClass",  3,  {"noisy_image", "cell"};
  3,  [noisy; noisy],       "tooSmall",    1,  {"scale_indices"};      % M*N*8 grows past the array
  3,  zeros(2147467264, 0), "outOfRange",  3,  {"noisy_image", "2147467263"};
  4,  [],                   "tooSmall",    4,  {"noise_sigma"};
  4,  {0.1},                "wrongClass",  4,  {"noise_sigma"};
  4,  0.1i,                 "wrongClass",  4,  {"noise_sigma", "complex"};
  5,  dct_short,            "tooSmall",    5,  {"dct_matrices", "11"};
  5,  dct_bad,              "badCell",     5,  {"dct_matrices", "cell 7"};
  5,  dct_int,              "badCell",     5,  {"dct_matrices", "cell 3"};
  5,  dct_complex,          "badCell",     5,  {"dct_matrices", "cell 5"};
  5,  good{5}{11},          "wrongClass",  5,  {"dct_matrices", "cell"};
  6,  single(good{6}),     "wrongClass",  6,  {"scale_set"};
  6,  [],                   "tooSmall",    6,  {"scale_set", "empty"};
  6,  zeros(0, 5),         "tooSmall",    6,  {"scale_set"};
  6,  set_nan,              "outOfRange",  6,  {"scale_set", added};
  6,  set_negative,         "outOfRange",  6,  {"scale_set", added};
  6,  set_below_half,       "outOfRange",  6,  {"scale_set", "entry 1"};
  6,  set_too_long,         "outOfRange",  6,  {"scale_set", "16384"};
  6,  set_longest,          "tooSmall",    5,  {"dct_matrices", "32767"}; % accepted: h_max 16384
  6,  set_longer,           "tooSmall",    5,  {"dct_matrices", "13"};
  7,  single(pilot),       "wrongClass",  7,  {"pilot_image"};
  7,  pilot(1:end-1),       "tooSmall",    7,  {"pilot_image", "480"};
  7,  sparse(pilot),       "wrongClass",  7,  {"pilot_image", "sparse"};
  7,  complex(pilot),      "wrongClass",  7,  {"pilot_image", "complex"};
  8,  NaN,                  "outOfRange",  8,  {"max_coverage"};
  8,  1e10,                 "outOfRange",  8,  {"max_coverage"};
  8,  2147483647.5,         "outOfRange",  8,  {"max_coverage"};
  8,  -2147483649.5,        "outOfRange",  8,  {"max_coverage"};
  9,  [],                   "tooSmall",    9,  {"use_proportional_alignment"};
  9,  true,                 "wrongClass",  9,  {"use_proportional_alignment"};
  10, ones(19, 24),        "tooSmall",    10, {"noise_sigma_map"};
  10, single(ones(20, 24)), "wrongClass", 10, {"noise_sigma_map"};
  10, complex(ones(20, 24)), "wrongClass", 10, {"noise_sigma_map", "complex"};
};

expect_argument_errors (@tilvar_shrink, "tilvar_shrink", good, cases);

% The values next to the rejected ones are accepted.
edges = {
  % argument, value, result equal to the call with good{:}
  6,  set_half,           true;    % 0.5 rounds to 1, the entry's own length
  8,  2147483647.4,       true;    % rounds to the largest int32: no pixel skipped
  8,  -2147483649,        false;   % rounds to the smallest int32: every pixel skipped
};
expect_accepted_edges (@tilvar_shrink, good, edges);

% The largest side, with no pixel.
args = good;
args([1 3 7]) = {zeros(2147467263, 0, 8, "uint8"), zeros(2147467263, 0), zeros(2147467263, 0)};
assert (isequal (size (tilvar_shrink (args{:})), [2147467263 0]));

% Octave is still here and the module still works; the inputs are unchanged.
assert (isequal (good{3}, noisy) && isequal (good{7}, pilot));
assert (isequaln (tilvar_shrink (good{:}), base) && all (isfinite (base(:))));
disp ("shrink bad inputs ok");
