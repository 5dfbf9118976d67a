function expect_error (what, fn, id, words)
  % Calls fn and requires it to fail with the identifier id and a message
  % holding every string of the cell words.
  try
    fn ();
  catch err
    if ! strcmp (err.identifier, id)
      error ("%s: identifier '%s' instead of '%s' (%s)", what, err.identifier, id, err.message);
    end
    for k = 1:numel (words)
      if isempty (strfind (err.message, words{k}))
        error ("%s: message '%s' does not mention '%s'", what, err.message, words{k});
      end
    end
    return;
  end
  error ("%s: no error", what);
end
