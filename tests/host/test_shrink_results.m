% tilvar_shrink on realistic inputs, the pilot being tilvar_hard's result:
% what it returns, what it leaves alone, and how the optional and scalar
% arguments steer it.
tilvar_use_modules ();
randn ("state", 13);
sigma = 25 / 255;
clean = tilvar_test_image (64, 80);
noisy = clean + sigma * randn (size (clean));
psnr = @(x) 10 * log10 (1 / mean ((x(:) - clean(:)) .^ 2));

for h_max = [4 8 19]              % 4 and 19 run with run-time sizes, 8 specialised
  hard = tilvar_hard_inputs (noisy, sigma, h_max);
  pilot = tilvar_hard (hard{:});
  args = tilvar_shrink_inputs (noisy, pilot, sigma, h_max);
  before = {args{3} + 0, args{7} + 0};   % private copies: the module must not write its inputs
  out = tilvar_shrink (args{:});
  assert (isa (out, "double") && isreal (out) && isequal (size (out), [64 80]));
  assert (all (isfinite (out(:))), "h_max %d: non-finite output", h_max);
  assert (all (out(:) >= 0 & out(:) <= 1 + 1e-6), "h_max %d: output outside [0, 1]", h_max);
  assert (isequal (args{3}, before{1}), "h_max %d: noisy_image changed", h_max);
  assert (isequal (args{7}, before{2}), "h_max %d: pilot_image changed", h_max);
  assert (psnr (out) > psnr (pilot), "h_max %d: %.2f dB from the pilot's %.2f dB", h_max, ...
          psnr (out), psnr (pilot));
end

hard = tilvar_hard_inputs (noisy, sigma, 8);
pilot = tilvar_hard (hard{:});
args = tilvar_shrink_inputs (noisy, pilot, sigma, 8);
base = tilvar_shrink (args{:});
same = @(a, b) isequaln (a, b);

% The same call gives the same bits; so does a map that holds sigma everywhere.
assert (same (tilvar_shrink (args{:}), base));
assert (same (tilvar_shrink (args{:}, sigma * ones (64, 80)), base), "map of sigma differs");
% The map value of the reference pixel replaces sigma: with a map of zeros,
% sigma itself (here NaN) plays no part.
a = args; a{4} = NaN;
kept = tilvar_shrink (a{:}, zeros (64, 80));
a{4} = 0;
assert (same (tilvar_shrink (a{:}), kept), "a map of zeros is not sigma 0");
assert (! same (kept, base));
% Without noise every coefficient is kept: the clipped noisy image comes back.
assert (max (abs (kept(:) - min (max (noisy(:), 0), 1))) < 1e-5);

% The alignment flag: NaN counts as set, -0 as clear.
a = args; a{9} = NaN;
assert (same (tilvar_shrink (a{:}), base), "NaN flag is not proportional");
a{9} = 0;
ordinary = tilvar_shrink (a{:});
a{9} = -0;
assert (same (tilvar_shrink (a{:}), ordinary));
assert (! same (ordinary, base), "the alignment flag changed nothing");

% Coverage limits: -2 rounds to -1 and skips every pixel (0/0 everywhere);
% -0.6 rounds to 0 like 0.
a = args; a{8} = -2;
assert (all (isnan (tilvar_shrink (a{:})(:))), "negative limit must skip every pixel");
a{8} = 0;
sparse_refs = tilvar_shrink (a{:});
assert (all (isfinite (sparse_refs(:))) && ! same (sparse_refs, base));
a{8} = -0.6;
assert (same (tilvar_shrink (a{:}), sparse_refs));

% scale_set [3 7 12] with no pixel using index 3: h_max is still 12, so the
% masks and matrices must be those of h_max 12.
small = tilvar_test_image (30, 34) + sigma * randn (30, 34);
[guide, tol] = tilvar_guide (small, sigma);
reach = tilvar_scale_indices (guide, tol, 7, [1 2 3 5 7]);
idx = uint8 (1 + (reach == 5));   % length 7 where a window reaches 7, else 3
assert (any (idx(:) == 1) && any (idx(:) == 2));
masks12 = tilvar_sector_masks (12);
dct12 = tilvar_dct_matrices (23);
args12 = {idx, masks12, small, sigma, dct12, [3 7 12], small, 2^15, 1};
out12 = tilvar_shrink (args12{:});
assert (isequal (size (out12), [30 34]) && all (isfinite (out12(:))));
% The masks of h_max 7 are too few for it.
bad = args12; bad{2} = tilvar_sector_masks (7);
expect_error ("h_max 12 from an unused entry", @() tilvar_shrink (bad{:}), ...
              "tilvar:tilvar_shrink:badCell", {"sector_masks", "(argument 2)"});
% A length that no pixel uses does not change the result of one that fits.
bad = args12; bad{6} = [3 7 12 12];
assert (same (tilvar_shrink (bad{:}), out12));

% A black image with a black pilot: the weight energies are too small for
% a finite weight and count as none; the result stays black (but for the
% working copies' jitter), not NaN.
a = args;
a{3}(:) = 0;
a{7}(:) = 0;
out = tilvar_shrink (a{:});
assert (all (isfinite (out(:))), "a black image gives non-finite values");
assert (max (abs (out(:))) < 1e-10);

% Empty images give empty outputs.
e = args;
e([1 3 7]) = {zeros(0, 80, 8, "uint8"), zeros(0, 80), zeros(0, 80)};
assert (isequal (size (tilvar_shrink (e{:})), [0 80]));
e([1 3 7]) = {zeros(64, 0, 8, "uint8"), zeros(64, 0), zeros(64, 0)};
assert (isequal (size (tilvar_shrink (e{:})), [64 0]));
disp ("shrink results ok");
