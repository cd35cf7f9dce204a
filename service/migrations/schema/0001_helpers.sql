-- Helpers of the value rules and the procedures, in a schema of their own that a hosted project's REST
-- interface does not serve.
CREATE SCHEMA IF NOT EXISTS neugeut;
GRANT USAGE ON SCHEMA neugeut TO authenticated, service_role;

-- A text's length in UTF-16 code units, as the screens count characters: code points, and one more for
-- each outside the basic plane.
CREATE FUNCTION neugeut.utf16_length(value text) RETURNS integer
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT char_length(value) + char_length(regexp_replace(value, '[^\U00010000-\U0010FFFF]', '', 'g'))
$$;

-- Whether no item of the list is there twice.
CREATE FUNCTION neugeut.has_no_repeats(items text[]) RETURNS boolean
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT count(*) = count(DISTINCT item) FROM unnest(items) AS item
$$;

GRANT EXECUTE ON FUNCTION neugeut.utf16_length(text), neugeut.has_no_repeats(text[])
  TO authenticated, service_role;
