-- The remote procedures: deciding and undoing the assistant's pending actions, and the instrument search.
--
-- Each decision has two forms: `public.<name>(p_id)` for clients, on the database's clock, and
-- `neugeut.<name>_at(p_id, p_now)` with the clock passed in, for the service (which keeps its own) and
-- for tests that move time; only the service's role may call the second. Both act for the caller of
-- the request's claims (`auth.uid()`) and only on that caller's rows: they run with their owner's
-- rights, so they check the owner themselves, on every row they touch.

-- What an applied action wrote, so that it can be undone while the record is still as it left it.
CREATE TABLE neugeut.action_results (
  action_id uuid PRIMARY KEY REFERENCES public.pending_actions (id) ON DELETE CASCADE,
  table_name text NOT NULL,
  record_id text NOT NULL,
  applied_row jsonb,
  previous_row jsonb -- null: the action created the record
);
ALTER TABLE neugeut.action_results ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON neugeut.action_results TO service_role;
CREATE POLICY "action_results: service" ON neugeut.action_results FOR ALL TO service_role
  USING (true) WITH CHECK (true);

CREATE TYPE neugeut.written_record AS (
  table_name text,
  record_id text,
  applied_row jsonb,
  previous_row jsonb
);

CREATE FUNCTION neugeut.owner_column(p_table text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_table = 'profiles' THEN 'id' ELSE 'user_id' END
$$;

-- The payload's keys that are columns the action may set: never the key, the owner or the creation time.
CREATE FUNCTION neugeut.row_for(p_table text, p_payload jsonb) RETURNS jsonb
LANGUAGE sql STABLE SET search_path = '' AS $$
  SELECT coalesce(jsonb_object_agg(item.key, item.value), '{}'::jsonb)
  FROM jsonb_each(CASE WHEN jsonb_typeof(p_payload) = 'object' THEN p_payload ELSE '{}'::jsonb END) AS item
  WHERE item.key NOT IN ('id', 'created_at', neugeut.owner_column(p_table))
    AND EXISTS (SELECT 1 FROM pg_catalog.pg_attribute a
                WHERE a.attrelid = pg_catalog.to_regclass('public.' || quote_ident(p_table))
                  AND a.attname = item.key AND a.attnum > 0 AND NOT a.attisdropped)
$$;

-- The given columns of a JSON object as a column list, for the dynamic statements below.
CREATE FUNCTION neugeut.column_list(p_row jsonb) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT string_agg(quote_ident(key), ', ' ORDER BY key) FROM jsonb_object_keys(p_row) AS key
$$;

-- The caller's row of a table by its id, as JSON, or null.
CREATE FUNCTION neugeut.own_row(p_table text, p_id text) RETURNS jsonb
LANGUAGE plpgsql STABLE SET search_path = '' AS $$
DECLARE
  found jsonb;
BEGIN
  EXECUTE format('SELECT to_jsonb(t) FROM public.%I t WHERE t.id::text = $1 AND t.%I = $2', p_table,
                 neugeut.owner_column(p_table))
    INTO found USING p_id, auth.uid();
  RETURN found;
END
$$;

-- Inserts a row for the caller: the given columns from the JSON object, the rest their defaults. With a
-- conflict target, a row already there with those values is changed instead (the caller's own only).
CREATE FUNCTION neugeut.insert_own(p_table text, p_row jsonb, p_conflict text[] DEFAULT NULL)
RETURNS neugeut.written_record
LANGUAGE plpgsql SET search_path = '' AS $$
DECLARE
  owner text := neugeut.owner_column(p_table);
  given jsonb := p_row - owner;
  columns text := neugeut.column_list(given);
  fields text := (SELECT string_agg('r.' || quote_ident(key), ', ' ORDER BY key) FROM jsonb_object_keys(given) AS key);
  statement text;
  written jsonb;
BEGIN
  statement := format('INSERT INTO public.%1$I AS t (%2$I%3$s) SELECT $2%4$s FROM jsonb_populate_record(NULL::public.%1$I, $1) r',
                      p_table, owner, coalesce(', ' || columns, ''), coalesce(', ' || fields, ''));
  IF p_conflict IS NOT NULL THEN
    statement := statement || format(' ON CONFLICT (%s) DO UPDATE SET %s WHERE t.%I = $2',
      (SELECT string_agg(quote_ident(c), ', ') FROM unnest(p_conflict) AS c),
      coalesce((SELECT string_agg(format('%1$I = excluded.%1$I', key), ', ') FROM jsonb_object_keys(given) AS key),
               format('%1$I = excluded.%1$I', owner)),
      owner);
  END IF;
  EXECUTE statement || ' RETURNING to_jsonb(t)' INTO written USING given, auth.uid();
  IF written IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = '42501',
      MESSAGE = format('new row violates row-level security policy (USING expression) for table "%s"', p_table);
  END IF;
  RETURN ROW(p_table, written ->> 'id', written, NULL)::neugeut.written_record;
END
$$;

-- Changes the caller's row by its id to the given columns; answers the row afterwards, or null.
CREATE FUNCTION neugeut.update_own(p_table text, p_id text, p_changes jsonb) RETURNS jsonb
LANGUAGE plpgsql SET search_path = '' AS $$
DECLARE
  owner text := neugeut.owner_column(p_table);
  given jsonb := p_changes - owner - 'id';
  written jsonb;
BEGIN
  IF given = '{}'::jsonb THEN
    RETURN neugeut.own_row(p_table, p_id);
  END IF;
  EXECUTE format('UPDATE public.%1$I AS t SET (%2$s) = (SELECT %3$s FROM jsonb_populate_record(NULL::public.%1$I, $1) r) '
                 'WHERE t.id::text = $2 AND t.%4$I = $3 RETURNING to_jsonb(t)',
                 p_table, neugeut.column_list(given),
                 (SELECT string_agg('r.' || quote_ident(key), ', ' ORDER BY key) FROM jsonb_object_keys(given) AS key),
                 owner)
    INTO written USING given, p_id, auth.uid();
  RETURN written;
END
$$;

CREATE FUNCTION neugeut.with_default(p_row jsonb, p_key text, p_value jsonb) RETURNS jsonb
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_row -> p_key IS NULL OR p_row -> p_key = 'null'::jsonb
              THEN p_row || jsonb_build_object(p_key, p_value) ELSE p_row END
$$;

-- Writes what the action describes. Null means the record it refers to is gone, so the action is stale.
CREATE FUNCTION neugeut.perform_action(p_action public.pending_actions, p_now timestamptz)
RETURNS neugeut.written_record
LANGUAGE plpgsql SET search_path = '' AS $$
DECLARE
  p jsonb := p_action.payload;
  today jsonb := to_jsonb(((p_now AT TIME ZONE 'Asia/Seoul')::date)::text);
  row_data jsonb;
  session neugeut.written_record;
  before jsonb;
  after jsonb;
  target text;
  target_id text;
  number integer := 0;
  item jsonb;
BEGIN
  CASE p_action.kind
  WHEN 'meal_log' THEN
    RETURN neugeut.insert_own('meal_logs', neugeut.with_default(neugeut.row_for('meal_logs', p), 'eaten_on', today));
  WHEN 'weight_log' THEN
    RETURN neugeut.insert_own('weight_logs',
                              neugeut.with_default(neugeut.row_for('weight_logs', p), 'measured_on', today));
  WHEN 'ledger_entry' THEN
    row_data := neugeut.with_default(neugeut.row_for('ledger_entries', p), 'occurred_on', today);
    RETURN neugeut.insert_own('ledger_entries', row_data || '{"source": "chat"}');
  WHEN 'memory' THEN
    row_data := neugeut.row_for('memories', p) || '{"source": "chat"}';
    IF p_action.message_id IS NOT NULL THEN
      row_data := row_data || jsonb_build_object('message_id', p_action.message_id);
    END IF;
    RETURN neugeut.insert_own('memories', row_data);
  WHEN 'trade' THEN
    RETURN neugeut.insert_own('trades', neugeut.row_for('trades', p));
  WHEN 'ledger_budget' THEN
    row_data := neugeut.with_default(neugeut.row_for('ledger_budgets', p), 'category', 'null');
    RETURN neugeut.insert_own('ledger_budgets', row_data, ARRAY['user_id', 'category']);
  WHEN 'workout_log' THEN
    session := neugeut.insert_own('workout_sessions', neugeut.row_for('workout_sessions', p));
    IF jsonb_typeof(p -> 'sets') = 'array' THEN
      FOR item IN SELECT value FROM jsonb_array_elements(p -> 'sets') LOOP
        number := number + 1;
        row_data := neugeut.with_default(neugeut.row_for('workout_sets', item), 'set_no', to_jsonb(number));
        PERFORM neugeut.insert_own('workout_sets', row_data || jsonb_build_object('session_id', session.record_id));
      END LOOP;
    END IF;
    RETURN session;
  WHEN 'webtoon_save' THEN
    IF jsonb_typeof(p -> 'id') = 'string' THEN
      target_id := p ->> 'id';
      before := neugeut.own_row('webtoons', (target_id::uuid)::text);
      IF before IS NULL THEN
        RETURN NULL;
      END IF;
      after := neugeut.update_own('webtoons', target_id,
                                  neugeut.row_for('webtoons', p) || jsonb_build_object('updated_at', p_now));
      RETURN ROW('webtoons', target_id, after, before)::neugeut.written_record;
    END IF;
    RETURN neugeut.insert_own('webtoons', neugeut.row_for('webtoons', p));
  WHEN 'routine_change' THEN
    SELECT coalesce(jsonb_object_agg(key, value), '{}'::jsonb) INTO row_data
    FROM jsonb_each(CASE WHEN jsonb_typeof(p -> 'changes') = 'object' THEN p -> 'changes' ELSE '{}' END)
    WHERE key IN ('workout_days_per_week', 'workout_place', 'workout_experience');
    after := neugeut.update_own('profiles', auth.uid()::text, row_data || jsonb_build_object('updated_at', p_now));
    RETURN ROW('profiles', auth.uid()::text, coalesce(after, '{}'::jsonb), NULL)::neugeut.written_record;
  WHEN 'record_delete' THEN
    target := coalesce(p ->> 'table', '');
    target_id := coalesce(p ->> 'id', '');
    IF target NOT IN ('ledger_entries', 'webtoons', 'memories', 'trades', 'meal_logs', 'weight_logs',
                      'workout_sessions', 'ledger_budgets') THEN
      RAISE EXCEPTION USING ERRCODE = 'P0001', MESSAGE = '지울 수 없는 기록이에요';
    END IF;
    before := neugeut.own_row(target, (target_id::uuid)::text);
    IF before IS NULL THEN
      RETURN NULL;
    END IF;
    EXECUTE format('DELETE FROM public.%I WHERE id = $1 AND user_id = $2', target) USING target_id::uuid, auth.uid();
    RETURN ROW(target, target_id, NULL, before)::neugeut.written_record;
  ELSE
    RAISE EXCEPTION USING ERRCODE = 'P0001', MESSAGE = '모르는 종류의 요청이에요: ' || p_action.kind;
  END CASE;
END
$$;

-- The caller's action, held until the decision is made; one still pending past its expiry is closed as
-- expired first. Another user's action, or an id that is none, is not found.
CREATE FUNCTION neugeut.open_action(p_id text, p_now timestamptz, p_expire boolean)
RETURNS public.pending_actions
LANGUAGE plpgsql SET search_path = '' AS $$
DECLARE
  found public.pending_actions;
BEGIN
  IF auth.uid() IS NOT NULL AND p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' THEN
    SELECT * INTO found FROM public.pending_actions WHERE id = p_id::uuid AND user_id = auth.uid() FOR UPDATE;
  END IF;
  IF found.id IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = 'P0002', MESSAGE = '요청을 찾지 못했어요';
  END IF;
  IF p_expire AND found.status = 'pending' AND found.expires_at <= p_now THEN
    UPDATE public.pending_actions SET status = 'expired' WHERE id = found.id;
    found.status := 'expired';
  END IF;
  RETURN found;
END
$$;

CREATE FUNCTION neugeut.apply_pending_action_at(p_id text, p_now timestamptz) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  action public.pending_actions := neugeut.open_action(p_id, p_now, true);
  written neugeut.written_record;
BEGIN
  IF action.status <> 'pending' THEN
    RETURN jsonb_build_object('id', p_id, 'status', action.status);
  END IF;
  written := neugeut.perform_action(action, p_now);
  IF written IS NULL THEN
    UPDATE public.pending_actions SET status = 'stale', decided_at = p_now WHERE id = action.id;
    RETURN jsonb_build_object('id', p_id, 'status', 'stale');
  END IF;
  UPDATE public.pending_actions SET status = 'applied', decided_at = p_now WHERE id = action.id;
  INSERT INTO neugeut.action_results (action_id, table_name, record_id, applied_row, previous_row)
  VALUES (action.id, written.table_name, written.record_id, written.applied_row, written.previous_row)
  ON CONFLICT (action_id) DO UPDATE SET table_name = excluded.table_name, record_id = excluded.record_id,
    applied_row = excluded.applied_row, previous_row = excluded.previous_row;
  RETURN jsonb_build_object('id', p_id, 'status', 'applied');
END
$$;

CREATE FUNCTION neugeut.cancel_pending_action_at(p_id text, p_now timestamptz) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  action public.pending_actions := neugeut.open_action(p_id, p_now, true);
BEGIN
  IF action.status <> 'pending' THEN
    RETURN jsonb_build_object('id', p_id, 'status', action.status);
  END IF;
  UPDATE public.pending_actions SET status = 'cancelled', decided_at = p_now WHERE id = action.id;
  RETURN jsonb_build_object('id', p_id, 'status', 'cancelled');
END
$$;

-- Undoes an applied action of a kind that can be undone, within ten minutes of its decision, and only
-- while the record is exactly as the action left it.
CREATE FUNCTION neugeut.revert_pending_action_at(p_id text, p_now timestamptz) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  action public.pending_actions := neugeut.open_action(p_id, p_now, false);
  result neugeut.action_results;
  current jsonb;
  previous jsonb;
BEGIN
  IF action.status <> 'applied' THEN
    RETURN jsonb_build_object('id', p_id, 'status', action.status);
  END IF;
  IF action.kind NOT IN ('meal_log', 'ledger_entry', 'workout_log', 'weight_log', 'webtoon_save') THEN
    RETURN jsonb_build_object('id', p_id, 'status', 'not_revertible');
  END IF;
  IF action.decided_at IS NULL OR p_now - action.decided_at >= interval '10 minutes' THEN
    RETURN jsonb_build_object('id', p_id, 'status', 'too_late');
  END IF;
  SELECT * INTO result FROM neugeut.action_results WHERE action_id = action.id;
  IF NOT FOUND THEN
    RETURN jsonb_build_object('id', p_id, 'status', 'not_revertible');
  END IF;
  current := neugeut.own_row(result.table_name, result.record_id);
  IF current IS NULL OR current IS DISTINCT FROM result.applied_row THEN
    RETURN jsonb_build_object('id', p_id, 'status', 'changed');
  END IF;
  IF result.previous_row IS NULL THEN
    EXECUTE format('DELETE FROM public.%I WHERE id::text = $1 AND user_id = $2', result.table_name)
      USING result.record_id, auth.uid();
  ELSE
    previous := result.previous_row - 'id' - 'user_id' - 'created_at';
    PERFORM neugeut.update_own(result.table_name, result.record_id, previous);
  END IF;
  UPDATE public.pending_actions SET status = 'reverted' WHERE id = action.id;
  RETURN jsonb_build_object('id', p_id, 'status', 'reverted');
END
$$;

-- Instruments whose symbol, names or aliases match the text: exact ones first, then those that begin
-- with it, then those that contain it (letters compared without case).
CREATE FUNCTION public.search_instruments(q text, lim integer DEFAULT 20) RETURNS SETOF public.instruments
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT i.*
  FROM public.instruments i
  CROSS JOIN (SELECT lower(btrim(q, E' \t\n') COLLATE "C") AS needle) w
  CROSS JOIN LATERAL (
    SELECT min(CASE WHEN c.name = w.needle THEN 0
                    WHEN starts_with(c.name, w.needle) THEN 1
                    WHEN strpos(c.name, w.needle) > 0 THEN 2 END) AS score
    FROM unnest(ARRAY[i.symbol, i.name, i.name_ko] || i.aliases) AS candidate
    CROSS JOIN LATERAL (SELECT lower(candidate COLLATE "C") AS name) c
  ) s
  WHERE w.needle <> '' AND auth.uid() IS NOT NULL AND s.score IS NOT NULL
  ORDER BY s.score, i.id
  LIMIT greatest(1, least(coalesce(lim, 20), 50))
$$;

CREATE FUNCTION public.apply_pending_action(p_id text) RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = '' AS $$
  SELECT neugeut.apply_pending_action_at(p_id, now())
$$;
CREATE FUNCTION public.cancel_pending_action(p_id text) RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = '' AS $$
  SELECT neugeut.cancel_pending_action_at(p_id, now())
$$;
CREATE FUNCTION public.revert_pending_action(p_id text) RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = '' AS $$
  SELECT neugeut.revert_pending_action_at(p_id, now())
$$;

REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA neugeut FROM PUBLIC;
GRANT EXECUTE ON FUNCTION neugeut.utf16_length(text), neugeut.has_no_repeats(text[]) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION neugeut.apply_pending_action_at(text, timestamptz),
  neugeut.cancel_pending_action_at(text, timestamptz), neugeut.revert_pending_action_at(text, timestamptz)
  TO service_role;
REVOKE EXECUTE ON FUNCTION public.apply_pending_action(text), public.cancel_pending_action(text),
  public.revert_pending_action(text), public.search_instruments(text, integer) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.apply_pending_action(text), public.cancel_pending_action(text),
  public.revert_pending_action(text), public.search_instruments(text, integer) TO authenticated, service_role;
