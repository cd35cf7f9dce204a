-- Every account gets its profile row when it is made, not yet onboarded. The profile belongs to the
-- account (row-level security keeps others out), but nobody inserts it through the REST interface.
CREATE FUNCTION neugeut.make_profile() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
BEGIN
  INSERT INTO public.profiles (id) VALUES (NEW.id) ON CONFLICT (id) DO NOTHING;
  RETURN NEW;
END
$$;
REVOKE EXECUTE ON FUNCTION neugeut.make_profile() FROM PUBLIC;

CREATE TRIGGER make_profile AFTER INSERT ON auth.users FOR EACH ROW EXECUTE FUNCTION neugeut.make_profile();
