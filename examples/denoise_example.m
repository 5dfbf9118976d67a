function denoise_example (image_path, out_png)
  % The two-stage pipelines, for white and for coloured noise. White:
  % tilvar_hard removes most of the noise, then tilvar_shrink refines the
  % noisy image with the hard result as its pilot. Coloured (white noise
  % passed through a small low-pass kernel, whose spectrum the modules take):
  % tilvar_colhard, then tilvar_colshrink with its result as the pilot.
  % Prints the PSNR of each noisy image and of each stage and each stage's
  % time, and writes one row per pipeline, noisy | first stage | final, to
  % out_png.  An empty image_path uses a 256x256 piecewise-smooth test
  % image.  Needs the modules and tests/fixtures on the path
  % (scripts/example.sh sets both).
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
  printf ("white noise\n");
  printf ("  PSNR noisy:               %6.2f dB\n", psnr1 (noisy, clean));
  printf ("  PSNR tilvar_hard:         %6.2f dB  (%.3f s)\n", psnr1 (hard, clean), hard_time);
  printf ("  PSNR tilvar_shrink:       %6.2f dB  (%.3f s)\n", psnr1 (final, clean), shrink_time);
  printf ("  Wiener stage gain:        %+6.2f dB\n", psnr1 (final, clean) - psnr1 (hard, clean));

  % Coloured noise of the same deviation, and its spectrum on a 32 x 32 grid.
  [noise, psd] = tilvar_coloured_noise (rows (clean), columns (clean), sigma, 32);
  coloured = clean + noise;
  colhard_args = tilvar_colhard_inputs (coloured, sigma, psd, h_max);
  t0 = tic ();
  colhard = tilvar_colhard (colhard_args{:});
  colhard_time = toc (t0);
  colshrink_args = tilvar_colshrink_inputs (colhard_args, colhard);
  t0 = tic ();
  colfinal = tilvar_colshrink (colshrink_args{:});
  colshrink_time = toc (t0);

  printf ("coloured noise (low-passed, spectrum on a 32 x 32 grid)\n");
  printf ("  PSNR noisy:               %6.2f dB\n", psnr1 (coloured, clean));
  printf ("  PSNR tilvar_colhard:      %6.2f dB  (%.3f s)\n", psnr1 (colhard, clean), colhard_time);
  printf ("  PSNR tilvar_colshrink:    %6.2f dB  (%.3f s)\n", psnr1 (colfinal, clean), colshrink_time);
  printf ("  Wiener stage gain:        %+6.2f dB\n", psnr1 (colfinal, clean) - psnr1 (colhard, clean));

  imwrite ([clip01(noisy), clip01(hard), clip01(final); ...
            clip01(coloured), clip01(colhard), clip01(colfinal)], out_png);
  printf ("wrote noisy | first stage | final, white above, coloured below, to %s\n", out_png);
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
