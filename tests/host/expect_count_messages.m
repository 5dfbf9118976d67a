function expect_count_messages (fn, counts, message)
  % Calls the module fn with each number of inputs in counts (zeros for
  % inputs) and requires it to print message, a format with %d for the
  % count, and to set no output.
  for n = counts
    args = num2cell (zeros (1, n));
    text = evalc ("fn (args{:})");
    assert (strcmp (text, sprintf (message, n)), "message for %d inputs: [%s]", n, text);
    clear out;
    try
      out = fn (args{:});
      error ("an output was set for %d inputs", n);
    catch err
      assert (! exist ("out", "var"), "an output was set for %d inputs", n);
    end
  end
end
