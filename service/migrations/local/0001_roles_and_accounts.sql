-- Only for the service's own PostgreSQL, never for a hosted project (which has all of this already):
-- the hosted service's roles and its `auth` schema, with the service's accounts, sessions and OAuth
-- requests in it. Applied before the schema's own migrations.

-- The roles a request acts as. Unlike a hosted project's, service_role does not bypass row-level
-- security: the policies grant it what it may do.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'anon') THEN
    CREATE ROLE anon NOLOGIN NOINHERIT;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'authenticated') THEN
    CREATE ROLE authenticated NOLOGIN NOINHERIT;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'service_role') THEN
    CREATE ROLE service_role NOLOGIN NOINHERIT;
  END IF;
END
$$;

CREATE SCHEMA auth;
GRANT USAGE ON SCHEMA auth TO anon, authenticated, service_role;

-- The request's claims, as the hosted service's helpers read them: set per transaction by whoever
-- serves the request (`request.jwt.claims`, a JSON object with at least `sub` and `role`).
CREATE FUNCTION auth.jwt() RETURNS jsonb LANGUAGE sql STABLE AS $$
  SELECT coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;
CREATE FUNCTION auth.uid() RETURNS uuid LANGUAGE sql STABLE AS $$
  SELECT nullif(auth.jwt() ->> 'sub', '')::uuid
$$;
CREATE FUNCTION auth.role() RETURNS text LANGUAGE sql STABLE AS $$
  SELECT nullif(auth.jwt() ->> 'role', '')
$$;

-- Accounts. Passwords only as Argon2id hashes, refresh tokens only as SHA-256 digests.
CREATE TABLE auth.users (
  id uuid PRIMARY KEY,
  email text COLLATE "C" NOT NULL UNIQUE,
  password_hash text NOT NULL,
  user_metadata text NOT NULL DEFAULT '{}',
  created_at timestamp(3) with time zone NOT NULL,
  updated_at timestamp(3) with time zone NOT NULL,
  last_sign_in_at timestamp(3) with time zone
);
CREATE TABLE auth.sessions (
  id uuid PRIMARY KEY,
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  created_at timestamp(3) with time zone NOT NULL
);
CREATE INDEX sessions_user ON auth.sessions (user_id);
CREATE TABLE auth.refresh_tokens (
  digest text PRIMARY KEY,
  session_id uuid NOT NULL REFERENCES auth.sessions (id) ON DELETE CASCADE,
  user_id uuid NOT NULL,
  revoked boolean NOT NULL DEFAULT false,
  rotated_at bigint,
  created_at timestamp(3) with time zone NOT NULL
);
CREATE INDEX refresh_tokens_session ON auth.refresh_tokens (session_id);

-- Password attempts per address, shared by every instance: one row per attempt under way or failed.
-- An attempt whose instance died before it settled stops counting once it is old.
CREATE TABLE auth.sign_in_attempts (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  key text COLLATE "C" NOT NULL,
  started_at bigint NOT NULL,
  failed_at bigint
);
CREATE INDEX sign_in_attempts_key ON auth.sign_in_attempts (key, started_at);

-- Applications that may ask a user's consent, their requests, and the consents given.
CREATE TABLE auth.oauth_clients (
  id text COLLATE "C" PRIMARY KEY,
  name text NOT NULL,
  uri text NOT NULL DEFAULT '',
  logo_uri text NOT NULL DEFAULT '',
  redirect_uris text NOT NULL,
  created_at timestamp(3) with time zone NOT NULL
);
CREATE TABLE auth.oauth_authorizations (
  id text COLLATE "C" PRIMARY KEY,
  client_id text NOT NULL REFERENCES auth.oauth_clients (id) ON DELETE CASCADE,
  user_id text,
  redirect_uri text NOT NULL,
  scope text NOT NULL,
  state text NOT NULL DEFAULT '',
  code_challenge text NOT NULL,
  code_challenge_method text NOT NULL,
  status text NOT NULL DEFAULT 'pending',
  code text,
  created_at bigint NOT NULL,
  expires_at bigint NOT NULL
);
CREATE TABLE auth.oauth_consents (
  user_id text NOT NULL,
  client_id text NOT NULL,
  scope text NOT NULL,
  granted_at timestamp(3) with time zone NOT NULL,
  PRIMARY KEY (user_id, client_id)
);

-- Only the service itself reaches these tables, and only as its own role.
DO $$
DECLARE
  name text;
BEGIN
  FOREACH name IN ARRAY ARRAY['users', 'sessions', 'refresh_tokens', 'sign_in_attempts', 'oauth_clients',
                              'oauth_authorizations', 'oauth_consents'] LOOP
    EXECUTE format('ALTER TABLE auth.%I ENABLE ROW LEVEL SECURITY', name);
    EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON auth.%I TO service_role', name);
    EXECUTE format('CREATE POLICY %I ON auth.%I FOR ALL TO service_role USING (true) WITH CHECK (true)',
                   name || ': service', name);
  END LOOP;
END
$$;
