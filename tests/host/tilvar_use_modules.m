function tilvar_use_modules (variant)
  % Puts one build of the modules on the path, in place of any build put
  % there before: "current" (the default), "earlier", the build with the
  % earlier argument lists, "failalloc", a test build whose every scratch
  % allocation fails, or "failalloc/earlier", that test build of the earlier
  % lists.
  dir = getenv ("TILVAR_MEX_DIR");
  if isempty (dir)
    error ("TILVAR_MEX_DIR is not set: run the host tests through ctest");
  end
  builds = {dir, fullfile(dir, "earlier"), fullfile(dir, "failalloc"), ...
            fullfile(dir, "failalloc", "earlier")};
  on_path = strsplit (path (), pathsep ());
  for k = 1:numel (builds)
    if any (strcmp (on_path, builds{k}))
      rmpath (builds{k});
    end
  end
  % A module stays loaded from its old folder until it is cleared.
  clear ("-f", "tilvar_hard", "tilvar_shrink", "tilvar_colhard", "tilvar_colshrink");
  if nargin > 0 && ! strcmp (variant, "current")
    dir = fullfile (dir, variant);
  end
  addpath (dir);
end
