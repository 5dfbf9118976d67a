% tilvar_shrink built with the earlier argument list: 8 or 9 inputs,
% proportional alignment when the flag is absent, no noise map, the same
% checks; its results stay close to the current list's.
tilvar_use_modules ("earlier");
randn ("state", 17);
sigma = 25 / 255;
clean = tilvar_test_image (48, 40);
noisy = clean + sigma * randn (size (clean));
hard = tilvar_hard_inputs (noisy, sigma, 7);
pilot = tilvar_hard (hard{1:12});
args = tilvar_shrink_inputs (noisy, pilot, sigma, 7);

with_flag = tilvar_shrink (args{:});
without = tilvar_shrink (args{1:8});
assert (isequaln (with_flag, without), "8 inputs must mean proportional alignment");
a = args; a{9} = 0;
assert (! isequaln (tilvar_shrink (a{:}), with_flag));
psnr = @(x) 10 * log10 (1 / mean ((x(:) - clean(:)) .^ 2));
assert (psnr (without) > psnr (pilot), "%.2f dB from the pilot's %.2f dB", psnr (without), psnr (pilot));

% Inputs are checked as in the current list.
expect_error ("single pilot", @() tilvar_shrink (args{1:6}, single (pilot), args{8}), ...
              "tilvar:tilvar_shrink:wrongClass", {"pilot_image", "(argument 7)"});
expect_error ("empty scale_set", @() tilvar_shrink (args{1:5}, [], args{7:8}), ...
              "tilvar:tilvar_shrink:tooSmall", {"scale_set", "(argument 6)"});

% sigma in double and the skipped zero coefficients change only roundings
% and one-pixel shapes: the current list stays close.
earlier = without;
clear tilvar_shrink;
rmpath (fullfile (getenv ("TILVAR_MEX_DIR"), "earlier"));
tilvar_use_modules ();
assert (! isempty (strfind (evalc ("tilvar_shrink (args{1:8})"), "9 or 10")), "not the current module");
current = tilvar_shrink (args{:});
assert (max (abs (current(:) - earlier(:))) < 1e-2, "the two lists disagree");
disp ("shrink earlier list ok");
