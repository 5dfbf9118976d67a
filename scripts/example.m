% Run by scripts/example.sh, which puts the modules, the fixtures and the
% example on the path and hands the paths over as arguments, never inside
% code: the image file (empty: the built-in test image), then the PNG to
% write.
paths = argv ();
denoise_example (paths{1}, paths{2});
