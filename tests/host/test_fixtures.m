% Self-check of the Octave fixture builder (tests/fixtures).  The C++ tests
% build the same fixtures by the same rules, so a fault here would hide a
% fault there; any error fails the test.

% DCT matrices: orthonormal, and DCT-II rather than any orthonormal basis.
T = tilvar_dct_matrices (17);
assert (size (T), [17 1]);
for n = 1:17
  assert (size (T{n}), [n n]);
  assert (norm (T{n} * T{n}' - eye (n)) < 1e-13, "DCT %d not orthonormal", n);
end
assert (T{1}, 1);
assert (T{2}, [1 1; 1 -1] / sqrt (2), 1e-15);
assert (T{3}(2, :), [1 0 -1] / sqrt (2), 1e-15);

% Scale sets hold 1 and h_max, ascending.
for h = 1:20
  s = tilvar_scale_set (h);
  assert (s(1) == 1 && s(end) == h && all (diff (s) > 0), "scale set %d", h);
end
assert (tilvar_scale_set (9), [1 2 3 5 7 9]);

% Sector masks.
for h = [1 3 9]
  f = 2 * h - 1;
  masks = tilvar_sector_masks (h);
  assert (size (masks), [h h 8]);
  all_long = false (f);
  for s = 1:8
    for a = 1:h
      for b = 1:h
        m = masks{a, b, s};
        assert (isa (m, "uint8") && isequal (size (m), [f f]));
        assert (m(h, h) == 1, "centre outside sector %d (%d, %d)", s-1, a, b);
        % Longer windows only add pixels.
        if a < h
          assert (all (masks{a+1, b, s}(m == 1)), "sector %d grows badly", s-1);
        end
        if b < h
          assert (all (masks{a, b+1, s}(m == 1)), "sector %d grows badly", s-1);
        end
      end
    end
    all_long |= masks{h, h, s} == 1;
  end
  assert (all (all_long(:)), "h_max %d: full sectors leave holes", h);
end
masks = tilvar_sector_masks (3);
% Sector 0 lies between "left" (a = 3) and "down-left" (b = 2).
assert (masks{3, 2, 1}, uint8 ([0 0 0 0 0
                                0 0 0 0 0
                                1 1 1 0 0
                                0 1 0 0 0
                                0 0 0 0 0]));
% Degenerate triangles: a point, and a segment along "down" (sector 1, b).
assert (nnz (masks{1, 1, 5}), 1);
assert (find (masks{1, 3, 2})', sub2ind ([5 5], [3 4 5], [3 3 3]));

% Scale indices.  Constant image: every window runs to h_max or to the border.
h = 9;
s = tilvar_scale_set (h);
M = 20; N = 23;
idx = tilvar_scale_indices (0.5 * ones (M, N), 0.01, h, s);
assert (isa (idx, "uint8") && isequal (size (idx), [M N 8]));
u = tilvar_directions ();
[r, c] = ndgrid (1:M, 1:N);
for p = 1:8
  room = Inf (M, N);    % steps left before the border
  if u(p, 1) != 0
    room = min (room, merge (u(p, 1) > 0, M - r, r - 1));
  end
  if u(p, 2) != 0
    room = min (room, merge (u(p, 2) > 0, N - c, c - 1));
  end
  reach = min (h, room + 1);
  expected = arrayfun (@(n) find (s <= n, 1, "last"), reach);
  assert (isequal (double (idx(:, :, p)), expected), "constant image, direction %d", p-1);
end
interior = idx(h:M-h+1, h:N-h+1, :);
assert (all (interior(:) == numel (s)));

% Vertical step edge between columns 12 and 13: windows crossing it stop at
% the edge, windows along it do not.
img = zeros (M, 30);
img(:, 13:end) = 1;
idx = double (tilvar_scale_indices (img, 0.1, h, s));
k = 10;
assert (squeeze (idx(k, 12, :))', [1 1 6 6 6 6 6 1]);    % next to the edge
assert (squeeze (idx(k, 13, :))', [6 6 6 1 1 1 6 6]);
assert (idx(k, 10, 1), 3);   % reaches 3 pixels, the largest length <= 3 is 3
assert (idx(k, 9, 1), 3);    % reaches 4: still index 3 (length 3)
assert (idx(k, 8, 1), 4);    % reaches 5

% The tolerance is measured from the reference pixel, not from the previous
% step: a ramp of 1 per column with tolerance 2.5 stops after two steps.
idx = tilvar_scale_indices (repmat (1:30, M, 1), 2.5, h, s);
assert (idx(k, 10, 1), uint8 (3));

% The argument list of tilvar_hard.
noisy = tilvar_test_image (40, 30);
assert (all (noisy(:) >= 0 & noisy(:) <= 1) && numel (unique (noisy)) > 10);
args = tilvar_hard_inputs (noisy, 0.1, 6);
assert (numel (args), 13);
assert ([args{[1 2 4]}], [40 30 6]);
assert (size (args{3}), [40 30 8]);
assert (size (args{5}), [6 6 8]);
assert (numel (args{9}), 11);
assert (args{10}, tilvar_scale_set (6));
assert (args{12}, repmat (2.7, 121, 1));

% The argument list of tilvar_shrink: the lengths, masks and matrices of the
% same image and h_max, the pilot beside the noisy image.
pilot = 0.9 * noisy;
sargs = tilvar_shrink_inputs (noisy, pilot, 0.1, 6);
assert (numel (sargs), 9);
assert (isequal (sargs([1 2 5 6]), args([3 5 9 10])));
assert (isequal (sargs{3}, noisy) && isequal (sargs{7}, pilot) && sargs{4} == 0.1);
assert (max (sargs{6}), 6);
try
  tilvar_shrink_inputs (noisy, pilot(1:end-1, :), 0.1, 6);
  error ("a pilot of another size was taken");
catch err
  assert (! isempty (strfind (err.message, "size of the noisy image")));
end

disp ("fixtures ok");
