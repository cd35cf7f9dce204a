-- The assistant may also set the ledger's start day (a user's payday, "나 월급날 25일이야") through a
-- routine_change action, as the ledger page reads it from the profile. The function is the one before,
-- with that key added to the profile columns the action may change.
-- Writes what the action describes. Null means the record it refers to is gone, so the action is stale.
CREATE OR REPLACE FUNCTION neugeut.perform_action(p_action public.pending_actions, p_now timestamptz)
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
    WHERE key IN ('workout_days_per_week', 'workout_place', 'workout_experience', 'ledger_month_start');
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
