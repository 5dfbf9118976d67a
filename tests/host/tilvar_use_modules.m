function tilvar_use_modules (variant)
  % Puts the built modules on the path: "current" (the default), "earlier",
  % the build with the earlier argument lists, or "failalloc", a test build
  % whose every scratch allocation fails.
  dir = getenv ("TILVAR_MEX_DIR");
  if isempty (dir)
    error ("TILVAR_MEX_DIR is not set: run the host tests through ctest");
  end
  if nargin > 0 && ! strcmp (variant, "current")
    dir = fullfile (dir, variant);
  end
  addpath (dir);
end
