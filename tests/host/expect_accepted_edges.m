function expect_accepted_edges (fn, good, edges)
  % Each row of edges is {argument, value, same}: the call fn (good{:}) with
  % that argument replaced by value must work, and give the result of
  % fn (good{:}) when same is true; otherwise a result of NaN only (every
  % pixel skipped).
  base = fn (good{:});
  for k = 1:rows (edges)
    [pos, value, same] = edges{k, :};
    args = good;
    args{pos} = value;
    out = fn (args{:});
    assert (isequaln (out, base) == same, "edge %d (argument %d)", k, pos);
    if (! same)
      assert (all (isnan (out(:))), "edge %d: every pixel skipped", k);
    end
  end
end
