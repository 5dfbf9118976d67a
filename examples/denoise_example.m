function denoise_example (image_path, out_png)
  % Denoises an image with tilvar_hard and writes the noisy and the denoised
  % image side by side to out_png.  An empty image_path uses a 256x256
  % piecewise-smooth test image.  Needs tilvar_hard and tests/fixtures on the
  % path (scripts/example.sh sets both).
  if nargin < 1 || isempty (image_path)
    clean = tilvar_test_image (256, 256);
  else
    clean = read_grey (image_path);
  end
  if nargin < 2 || isempty (out_png)
    out_png = "tilvar_hard_example.png";
  end

  sigma = 25 / 255;
  randn ("state", 2024);
  noisy = clean + sigma * randn (size (clean));

  % Window lengths come from the noisy image alone; the clean image is used
  % for nothing but the scores below.
  args = tilvar_hard_inputs (noisy, sigma, 9);
  t0 = tic ();
  denoised = tilvar_hard (args{:});
  elapsed = toc (t0);

  printf ("image %dx%d, noise sigma %.4f\n", rows (clean), columns (clean), sigma);
  printf ("PSNR noisy:    %6.2f dB\n", psnr1 (noisy, clean));
  printf ("PSNR denoised: %6.2f dB\n", psnr1 (denoised, clean));
  printf ("tilvar_hard:   %6.3f s\n", elapsed);

  imwrite ([clip01(noisy), clip01(denoised)], out_png);
  printf ("wrote %s\n", out_png);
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
