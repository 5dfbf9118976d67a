function tilvar_use_modules (variant)
  % Puts the built modules on the path: "current" (the default) or
  % "earlier", the build with the earlier argument lists.
  dir = getenv ("TILVAR_MEX_DIR");
  if isempty (dir)
    error ("TILVAR_MEX_DIR is not set: run the host tests through ctest");
  end
  if nargin > 0 && strcmp (variant, "earlier")
    dir = fullfile (dir, "earlier");
  end
  addpath (dir);
end
