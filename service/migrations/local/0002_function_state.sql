-- Only for the service's own PostgreSQL: the server functions' own state, which a hosted project keeps
-- wherever its functions run. Sources' last answers, and where each instrument's market data came from.
CREATE SCHEMA IF NOT EXISTS neugeut;

CREATE TABLE neugeut.source_cache (
  name text COLLATE "C" PRIMARY KEY,
  body text NOT NULL,
  fetched_at text NOT NULL
);
CREATE TABLE neugeut.market_data_state (
  instrument_id bigint NOT NULL,
  dataset text COLLATE "C" NOT NULL,
  origin text NOT NULL,
  source text,
  fetched_at text,
  PRIMARY KEY (instrument_id, dataset)
);

-- Only the service itself reaches these tables, and only as its own role.
DO $$
DECLARE
  name text;
BEGIN
  FOREACH name IN ARRAY ARRAY['source_cache', 'market_data_state'] LOOP
    EXECUTE format('ALTER TABLE neugeut.%I ENABLE ROW LEVEL SECURITY', name);
    EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON neugeut.%I TO service_role', name);
    EXECUTE format('CREATE POLICY %I ON neugeut.%I FOR ALL TO service_role USING (true) WITH CHECK (true)',
                   name || ': service', name);
  END LOOP;
END
$$;
