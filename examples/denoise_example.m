function denoise_example (image_path, out_png)
  % The two-stage pipeline: tilvar_hard removes most of the noise, then
  % tilvar_shrink refines the noisy image with the hard result as its pilot.
  % Prints the PSNR of the noisy image and of each stage and each stage's
  % time, and writes noisy | hard | final side by side to out_png.  An empty
  % image_path uses a 256x256 piecewise-smooth test image.  Needs the modules
  % and tests/fixtures on the path (scripts/example.sh sets both).
  if nargin < 1 || isempty (image_path)
    clean = tilvar_test_image (256, 256);
  else
    clean = read_grey (image_path);
  end
  if nargin < 2 || isempty (out_png)
    out_png = "tilvar_example.png";
  end

  sigma = 25 / 255;
  h_max = 9;
  randn ("state", 2024);
  noisy = clean + sigma * randn (size (clean));

  % Window lengths come from the noisy image alone, and both stages use the
  % same ones; the clean image is used for nothing but the scores below.
  hard_args = tilvar_hard_inputs (noisy, sigma, h_max);
  t0 = tic ();
  hard = tilvar_hard (hard_args{:});
  hard_time = toc (t0);

  shrink_args = tilvar_shrink_inputs (noisy, hard, sigma, h_max);
  t0 = tic ();
  final = tilvar_shrink (shrink_args{:});
  shrink_time = toc (t0);

  printf ("image %dx%d, noise sigma %.4f, h_max %d\n", rows (clean), columns (clean), sigma, h_max);
  printf ("PSNR noisy:               %6.2f dB\n", psnr1 (noisy, clean));
  printf ("PSNR tilvar_hard:         %6.2f dB  (%.3f s)\n", psnr1 (hard, clean), hard_time);
  printf ("PSNR tilvar_shrink:       %6.2f dB  (%.3f s)\n", psnr1 (final, clean), shrink_time);
  printf ("Wiener stage gain:        %+6.2f dB\n", psnr1 (final, clean) - psnr1 (hard, clean));

  imwrite ([clip01(noisy), clip01(hard), clip01(final)], out_png);
  printf ("wrote noisy | hard | final to %s\n", out_png);
end

function img = read_grey (path)
  [img, map] = imread (path);
  if ! isempty (map)
    img = ind2rgb (img, map);
  end
  img = im2double (img);
  if size (img, 3) >= 3
    img = 0.299 * img(:, :, 1) + 0.587 * img(:, :, 2) + 0.114 * img(:, :, 3);
  else
    img = img(:, :, 1);    % drops an alpha plane of a grey image
  end
end

function p = psnr1 (x, ref)
  p = 10 * log10 (1 / mean ((x(:) - ref(:)) .^ 2));
end

function y = clip01 (x)
  y = min (max (x, 0), 1);
end
