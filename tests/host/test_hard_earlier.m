% The build with the earlier argument list: 12 or 13 inputs, proportional
% alignment when the flag is absent, no noise map, the same checks.
tilvar_use_modules ("earlier");
randn ("state", 3);
sigma = 25 / 255;
clean = tilvar_test_image (48, 40);
noisy = clean + sigma * randn (size (clean));
args = tilvar_hard_inputs (noisy, sigma, 7);

with_flag = tilvar_hard (args{:});
without = tilvar_hard (args{1:12});
assert (isequaln (with_flag, without), "12 inputs must mean proportional alignment");
args{13} = 0;
ordinary = tilvar_hard (args{:});
assert (! isequaln (ordinary, with_flag));
psnr = @(x) 10 * log10 (1 / mean ((x(:) - clean(:)) .^ 2));
assert (psnr (without) > psnr (noisy) + 6);

% Inputs are checked as in the current list.
args = tilvar_hard_inputs (noisy, sigma, 7);
expect_error ("single image", @() tilvar_hard (args{1:5}, single (noisy), args{7:12}), ...
              "tilvar:tilvar_hard:wrongClass", {"noisy_image"});
expect_error ("short factors", @() tilvar_hard (args{1:11}, args{12}(1:10)), ...
              "tilvar:tilvar_hard:tooSmall", {"threshold_factors"});

% The earlier list keeps the threshold factor in double precision: it must
% still agree with the current module to within rounding of the threshold.
earlier = without;
clear tilvar_hard;
rmpath (fullfile (getenv ("TILVAR_MEX_DIR"), "earlier"));
tilvar_use_modules ();
assert (! isempty (strfind (evalc ("tilvar_hard (args{1:12})"), "13 or 14")), "not the current module");
current = tilvar_hard (args{:});
assert (max (abs (current(:) - earlier(:))) < 1e-3, "the two lists disagree");
disp ("earlier list ok");
