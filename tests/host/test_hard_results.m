% tilvar_hard on realistic inputs: what it returns, what it leaves alone, and
% how the optional and scalar arguments steer it.
tilvar_use_modules ();
randn ("state", 11);
sigma = 25 / 255;
clean = tilvar_test_image (64, 80);
noisy = clean + sigma * randn (size (clean));
psnr = @(x) 10 * log10 (1 / mean ((x(:) - clean(:)) .^ 2));

for h_max = [5 8 20]              % 5 and 20 run with run-time sizes, 8 specialised
  args = tilvar_hard_inputs (noisy, sigma, h_max);
  before = args{6} + 0;           % a private copy: the module must not write its input
  out = tilvar_hard (args{:});
  assert (isa (out, "double") && isreal (out) && isequal (size (out), [64 80]));
  assert (all (isfinite (out(:))), "h_max %d: non-finite output", h_max);
  % Weights are summed in single precision, values in double: a pixel made of
  % clipped ones may end a rounding above 1.
  assert (all (out(:) >= 0 & out(:) <= 1 + 1e-6), "h_max %d: output outside [0, 1]", h_max);
  assert (isequal (args{6}, before), "h_max %d: noisy_image changed", h_max);
  assert (psnr (out) > psnr (noisy) + 6, "h_max %d: %.2f dB from %.2f dB", h_max, psnr (out), psnr (noisy));
end

args = tilvar_hard_inputs (noisy, sigma, 8);
base = tilvar_hard (args{:});
same = @(a, b) isequaln (a, b);

% The same call gives the same bits; so does a map that holds sigma everywhere.
assert (same (tilvar_hard (args{:}), base));
assert (same (tilvar_hard (args{:}, sigma * ones (64, 80)), base), "map of sigma differs");
% The map value of the reference pixel replaces sigma: a map of zeros keeps
% every coefficient, whatever sigma says.
a = args; a{8} = NaN;
kept = tilvar_hard (a{:}, zeros (64, 80));
a{8} = 0;
assert (same (tilvar_hard (a{:}), kept), "a map of zeros is not sigma 0");
assert (! same (kept, base));

% The alignment flag: NaN counts as set, -0 as clear.
a = args; a{13} = NaN;
assert (same (tilvar_hard (a{:}), base), "NaN flag is not proportional");
a{13} = 0;
ordinary = tilvar_hard (a{:});
a{13} = -0;
assert (same (tilvar_hard (a{:}), ordinary));
assert (! same (ordinary, base), "the alignment flag changed nothing");

% Coverage limits: negative skips every pixel (0/0 everywhere); 0 lets a pixel
% serve only while nothing covers it, which still covers the whole image.
a = args; a{11} = -2;                 % rounds to -1 (while -1 rounds to 0)
assert (all (isnan (tilvar_hard (a{:})(:))), "negative limit must skip every pixel");
a{11} = 0;
sparse_refs = tilvar_hard (a{:});
assert (all (isfinite (sparse_refs(:))) && ! same (sparse_refs, base));
a{11} = -0.6;                     % rounds to 0
assert (same (tilvar_hard (a{:}), sparse_refs));

% Every pixel with all lengths at h_max, the border ones included: the
% squares that would reach outside take clipped windows instead.
a = args;
a{3}(:) = numel (a{10});
flat = 0.25 * ones (64, 80);
a{6} = flat;
out = tilvar_hard (a{:});
assert (max (abs (out(:) - 0.25)) < 1e-6, "constant image not restored");

% Mask cells of class int8 or logical read like uint8; cells no pixel selects
% may be missing.
a = args;
a{5} = cellfun (@logical, args{5}, "UniformOutput", false);
assert (same (tilvar_hard (a{:}), base), "logical masks differ");
a{5} = cellfun (@int8, args{5}, "UniformOutput", false);
assert (same (tilvar_hard (a{:}), base), "int8 masks differ");
used = false (size (args{5}));
lengths = args{10}(args{3});      % M x N x 8 lengths
for s = 0:7
  la = lengths(:, :, mod (s + 4, 8) + 1);
  lb = lengths(:, :, mod (s + 5, 8) + 1);
  used(sub2ind (size (used), la(:), lb(:), (s + 1) * ones (numel (la), 1))) = true;
end
a = args;
a{5}(! used) = {[]};
assert (same (tilvar_hard (a{:}), base), "unselected empty cells changed the result");
% A scale_set entry no pixel uses may hold any value.
a = args;
a{10}(end + 1) = NaN;
assert (same (tilvar_hard (a{:}), base));

% Empty images give empty outputs.
a = args; a{1} = 0;
assert (isequal (size (tilvar_hard (a{:})), [0 80]));
a = args; a{2} = -0.7;            % rounds to 0
assert (isequal (size (tilvar_hard (a{:})), [64 0]));
disp ("results ok");
