-- The service's tables, indexes, the daily-totals view, grants and row-level security policies, as
-- neugeut-postgres-sql schema printed them from the service's schema. Append-only from here: a later
-- change to the schema gets a migration of its own.
CREATE TABLE public."profiles" (
  "id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "nickname" text COLLATE "C",
  "honorific" text COLLATE "C" DEFAULT 'none' CONSTRAINT "profiles_honorific_check" CHECK ("honorific" IN ('hyung', 'oppa', 'none')),
  "interests" text[] NOT NULL DEFAULT '{}'::text[],
  "briefing_time" text COLLATE "C" DEFAULT '07:30',
  "onboarded_at" timestamp(3) with time zone,
  "autosave" boolean NOT NULL DEFAULT false,
  "birth_year" bigint,
  "spice_level" bigint,
  "notifications" jsonb,
  "sex" text COLLATE "C",
  "timezone" text COLLATE "C" DEFAULT 'Asia/Seoul',
  "diet_goal" text COLLATE "C",
  "diet_restrictions" text[] DEFAULT '{}'::text[],
  "workout_experience" text COLLATE "C",
  "workout_days_per_week" bigint,
  "workout_place" text COLLATE "C",
  "onboarding_state" jsonb,
  "ledger_month_start" bigint DEFAULT 1,
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  "updated_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id")
);
CREATE TABLE public."conversations" (
  "id" uuid NOT NULL DEFAULT gen_random_uuid(),
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "title" text COLLATE "C",
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  "updated_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id")
);
CREATE INDEX "conversations_owner" ON public."conversations" ("user_id");
CREATE TABLE public."messages" (
  "id" uuid NOT NULL DEFAULT gen_random_uuid(),
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "conversation_id" uuid NOT NULL REFERENCES public."conversations" ("id") ON DELETE CASCADE,
  "role" text COLLATE "C" NOT NULL CONSTRAINT "messages_role_check" CHECK ("role" IN ('user', 'assistant')),
  "content" text COLLATE "C" NOT NULL DEFAULT '',
  "mode" text COLLATE "C",
  "expression" text COLLATE "C",
  "provider" text COLLATE "C",
  "model" text COLLATE "C",
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id")
);
CREATE INDEX "messages_owner" ON public."messages" ("user_id");
CREATE INDEX "messages_conversation_id" ON public."messages" ("conversation_id");
CREATE TABLE public."pending_actions" (
  "id" uuid NOT NULL DEFAULT gen_random_uuid(),
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "message_id" uuid REFERENCES public."messages" ("id") ON DELETE SET NULL,
  "kind" text COLLATE "C" NOT NULL CONSTRAINT "pending_actions_kind_check" CHECK ("kind" IN ('meal_log', 'routine_change', 'memory', 'ledger_entry', 'ledger_budget', 'workout_log', 'weight_log', 'webtoon_save', 'trade', 'record_delete')),
  "summary" text COLLATE "C" NOT NULL DEFAULT '',
  "payload" jsonb NOT NULL DEFAULT '{}'::jsonb,
  "status" text COLLATE "C" NOT NULL DEFAULT 'pending',
  "expires_at" timestamp(3) with time zone NOT NULL,
  "auto" boolean NOT NULL DEFAULT false,
  "decided_at" timestamp(3) with time zone,
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id")
);
CREATE INDEX "pending_actions_owner" ON public."pending_actions" ("user_id");
CREATE INDEX "pending_actions_message_id" ON public."pending_actions" ("message_id");
CREATE TABLE public."memories" (
  "id" uuid NOT NULL DEFAULT gen_random_uuid(),
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "content" text COLLATE "C" NOT NULL,
  "category" text COLLATE "C",
  "source" text COLLATE "C" NOT NULL DEFAULT 'manual' CONSTRAINT "memories_source_check" CHECK ("source" IN ('onboarding', 'chat', 'manual')),
  "message_id" uuid REFERENCES public."messages" ("id") ON DELETE SET NULL,
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id")
);
CREATE INDEX "memories_owner" ON public."memories" ("user_id");
CREATE INDEX "memories_message_id" ON public."memories" ("message_id");
CREATE TABLE public."briefings" (
  "id" uuid NOT NULL DEFAULT gen_random_uuid(),
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "kind" text COLLATE "C" NOT NULL DEFAULT 'daily',
  "date" date NOT NULL,
  "text" text COLLATE "C" NOT NULL DEFAULT '',
  "status" text COLLATE "C" NOT NULL DEFAULT 'sent',
  "send_result" text COLLATE "C",
  "facts" jsonb NOT NULL DEFAULT '{}'::jsonb,
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id")
);
CREATE INDEX "briefings_owner" ON public."briefings" ("user_id");
CREATE TABLE public."diet_profile" (
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "height_cm" double precision,
  "weight_kg" double precision,
  "activity" text COLLATE "C",
  "target_kcal" double precision,
  "target_carbs_g" double precision,
  "target_protein_g" double precision,
  "target_fat_g" double precision,
  "targets_source" text COLLATE "C",
  "updated_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("user_id")
);
CREATE TABLE public."meal_logs" (
  "id" uuid NOT NULL DEFAULT gen_random_uuid(),
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "eaten_on" date NOT NULL,
  "eaten_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  "name" text COLLATE "C" NOT NULL,
  "kcal" double precision NOT NULL DEFAULT 0,
  "protein_g" double precision NOT NULL DEFAULT 0,
  "carbs_g" double precision NOT NULL DEFAULT 0,
  "fat_g" double precision NOT NULL DEFAULT 0,
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id")
);
CREATE INDEX "meal_logs_owner" ON public."meal_logs" ("user_id");
CREATE TABLE public."weight_logs" (
  "id" uuid NOT NULL DEFAULT gen_random_uuid(),
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "measured_on" date NOT NULL,
  "weight_kg" double precision NOT NULL,
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id")
);
CREATE INDEX "weight_logs_owner" ON public."weight_logs" ("user_id");
CREATE TABLE public."workout_sessions" (
  "id" uuid NOT NULL DEFAULT gen_random_uuid(),
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "started_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  "finished_at" timestamp(3) with time zone,
  "title" text COLLATE "C",
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id")
);
CREATE INDEX "workout_sessions_owner" ON public."workout_sessions" ("user_id");
CREATE TABLE public."workout_sets" (
  "id" uuid NOT NULL DEFAULT gen_random_uuid(),
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "session_id" uuid NOT NULL REFERENCES public."workout_sessions" ("id") ON DELETE CASCADE,
  "exercise_id" text COLLATE "C" NOT NULL,
  "weight_kg" double precision NOT NULL DEFAULT 0,
  "reps" bigint NOT NULL DEFAULT 0,
  "is_warmup" boolean NOT NULL DEFAULT false,
  "done" boolean NOT NULL DEFAULT true,
  "set_no" bigint NOT NULL DEFAULT 1,
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id")
);
CREATE INDEX "workout_sets_owner" ON public."workout_sets" ("user_id");
CREATE INDEX "workout_sets_session_id" ON public."workout_sets" ("session_id");
CREATE TABLE public."llm_calls" (
  "id" bigint GENERATED BY DEFAULT AS IDENTITY NOT NULL,
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  "provider" text COLLATE "C",
  "model" text COLLATE "C",
  "feature" text COLLATE "C",
  "client" text COLLATE "C",
  "eval_name" text COLLATE "C",
  "cost_usd" double precision,
  "status" text COLLATE "C" NOT NULL DEFAULT 'ok',
  "input_tokens" bigint,
  "output_tokens" bigint,
  "latency_ms" bigint,
  PRIMARY KEY ("id")
);
CREATE INDEX "llm_calls_owner" ON public."llm_calls" ("user_id");
CREATE TABLE public."game_augments" (
  "id" bigint NOT NULL,
  "name" text COLLATE "C" NOT NULL,
  "description" text COLLATE "C" NOT NULL DEFAULT '',
  "plain" text COLLATE "C" NOT NULL DEFAULT '',
  "tier" bigint,
  PRIMARY KEY ("id")
);
CREATE TABLE public."ledger_entries" (
  "id" uuid NOT NULL DEFAULT gen_random_uuid(),
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "kind" text COLLATE "C" NOT NULL CONSTRAINT "ledger_entries_kind_check" CHECK ("kind" IN ('expense', 'income')),
  "amount_krw" bigint NOT NULL,
  "category" text COLLATE "C" NOT NULL,
  "memo" text COLLATE "C",
  "occurred_on" date NOT NULL,
  "source" text COLLATE "C" NOT NULL DEFAULT 'manual' CONSTRAINT "ledger_entries_source_check" CHECK ("source" IN ('manual', 'chat')),
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  "updated_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id")
);
CREATE INDEX "ledger_entries_owner" ON public."ledger_entries" ("user_id");
CREATE TABLE public."ledger_budgets" (
  "id" uuid NOT NULL DEFAULT gen_random_uuid(),
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "category" text COLLATE "C",
  "monthly_krw" bigint NOT NULL,
  "updated_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id"),
  CONSTRAINT "ledger_budgets_unique_0" UNIQUE NULLS NOT DISTINCT ("user_id", "category")
);
CREATE INDEX "ledger_budgets_owner" ON public."ledger_budgets" ("user_id");
CREATE TABLE public."instruments" (
  "id" bigint NOT NULL,
  "kind" text COLLATE "C" NOT NULL CONSTRAINT "instruments_kind_check" CHECK ("kind" IN ('crypto', 'us_stock')),
  "symbol" text COLLATE "C" NOT NULL,
  "name" text COLLATE "C" NOT NULL,
  "name_ko" text COLLATE "C",
  "news_keywords" text[] NOT NULL DEFAULT '{}'::text[],
  "currency" text COLLATE "C" NOT NULL CONSTRAINT "instruments_currency_check" CHECK ("currency" IN ('KRW', 'USD')),
  "market" text COLLATE "C",
  "aliases" text[] NOT NULL DEFAULT '{}'::text[],
  PRIMARY KEY ("id")
);
CREATE TABLE public."trades" (
  "id" uuid NOT NULL DEFAULT gen_random_uuid(),
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "instrument_id" bigint NOT NULL REFERENCES public."instruments" ("id"),
  "side" text COLLATE "C" NOT NULL CONSTRAINT "trades_side_check" CHECK ("side" IN ('initial', 'buy', 'sell')),
  "quantity" double precision NOT NULL,
  "price" double precision NOT NULL,
  "fee" double precision NOT NULL DEFAULT 0,
  "traded_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  "reason" text COLLATE "C",
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  "updated_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id")
);
CREATE INDEX "trades_owner" ON public."trades" ("user_id");
CREATE INDEX "trades_instrument_id" ON public."trades" ("instrument_id");
CREATE TABLE public."candles_daily" (
  "instrument_id" bigint NOT NULL REFERENCES public."instruments" ("id") ON DELETE CASCADE,
  "date" date NOT NULL,
  "open" double precision NOT NULL,
  "high" double precision NOT NULL,
  "low" double precision NOT NULL,
  "close" double precision NOT NULL,
  "volume" double precision NOT NULL DEFAULT 0,
  PRIMARY KEY ("instrument_id", "date")
);
CREATE TABLE public."news_items" (
  "id" bigint GENERATED BY DEFAULT AS IDENTITY NOT NULL,
  "instrument_id" bigint NOT NULL REFERENCES public."instruments" ("id") ON DELETE CASCADE,
  "title" text COLLATE "C" NOT NULL,
  "summary" text COLLATE "C",
  "source" text COLLATE "C",
  "url" text COLLATE "C",
  "image" text COLLATE "C",
  "published_at" timestamp(3) with time zone,
  "importance" text COLLATE "C",
  "event" text COLLATE "C",
  "relevant" boolean NOT NULL DEFAULT true,
  "duplicate" boolean NOT NULL DEFAULT false,
  "first_seen_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id"),
  CONSTRAINT "news_items_unique_0" UNIQUE ("instrument_id", "url")
);
CREATE INDEX "news_items_instrument_id" ON public."news_items" ("instrument_id");
CREATE TABLE public."webtoons" (
  "id" uuid NOT NULL DEFAULT gen_random_uuid(),
  "user_id" uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  "title" text COLLATE "C" NOT NULL,
  "days" text[] NOT NULL DEFAULT '{}'::text[],
  "platform" text COLLATE "C" NOT NULL DEFAULT 'naver' CONSTRAINT "webtoons_platform_check" CHECK ("platform" IN ('naver', 'kakao', 'kakaopage', 'other')),
  "url" text COLLATE "C",
  "status" text COLLATE "C" NOT NULL DEFAULT 'reading' CONSTRAINT "webtoons_status_check" CHECK ("status" IN ('reading', 'paused', 'done')),
  "created_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  "updated_at" timestamp(3) with time zone NOT NULL DEFAULT now(),
  PRIMARY KEY ("id")
);
ALTER TABLE public."webtoons" ADD CONSTRAINT "webtoons_title_check" CHECK (neugeut.utf16_length(btrim("title", E'\u0009\u000a\u000b\u000c\u000d\u0020\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff')) BETWEEN 1 AND 60);
ALTER TABLE public."webtoons" ADD CONSTRAINT "webtoons_days_check" CHECK (cardinality("days") >= 1 AND "days" <@ '{mon,tue,wed,thu,fri,sat,sun}'::text[] AND neugeut.has_no_repeats("days"));
ALTER TABLE public."webtoons" ADD CONSTRAINT "webtoons_url_check" CHECK ("url" LIKE 'https://%' AND neugeut.utf16_length("url") <= 500);
CREATE INDEX "webtoons_owner" ON public."webtoons" ("user_id");
CREATE VIEW public."diet_daily_totals" WITH (security_invoker = true) AS SELECT user_id, eaten_on AS day, sum(kcal) AS kcal, sum(protein_g) AS protein_g, sum(carbs_g) AS carbs_g, sum(fat_g) AS fat_g, count(*) AS meals FROM meal_logs GROUP BY user_id, eaten_on;
ALTER TABLE public."profiles" ENABLE ROW LEVEL SECURITY;
GRANT SELECT, UPDATE ON public."profiles" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."profiles" TO service_role;
CREATE POLICY "profiles: owner reads" ON public."profiles" FOR SELECT TO authenticated USING ("id" = (SELECT auth.uid()));
CREATE POLICY "profiles: owner changes" ON public."profiles" FOR UPDATE TO authenticated USING ("id" = (SELECT auth.uid())) WITH CHECK ("id" = (SELECT auth.uid()));
CREATE POLICY "profiles: service" ON public."profiles" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."conversations" ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."conversations" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."conversations" TO service_role;
CREATE POLICY "conversations: owner reads" ON public."conversations" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "conversations: owner adds" ON public."conversations" FOR INSERT TO authenticated WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "conversations: owner changes" ON public."conversations" FOR UPDATE TO authenticated USING ("user_id" = (SELECT auth.uid())) WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "conversations: owner removes" ON public."conversations" FOR DELETE TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "conversations: service" ON public."conversations" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."messages" ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."messages" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."messages" TO service_role;
CREATE POLICY "messages: owner reads" ON public."messages" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "messages: owner adds" ON public."messages" FOR INSERT TO authenticated WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "messages: owner changes" ON public."messages" FOR UPDATE TO authenticated USING ("user_id" = (SELECT auth.uid())) WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "messages: owner removes" ON public."messages" FOR DELETE TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "messages: service" ON public."messages" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."pending_actions" ENABLE ROW LEVEL SECURITY;
GRANT SELECT ON public."pending_actions" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."pending_actions" TO service_role;
CREATE POLICY "pending_actions: owner reads" ON public."pending_actions" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "pending_actions: service" ON public."pending_actions" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."memories" ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."memories" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."memories" TO service_role;
CREATE POLICY "memories: owner reads" ON public."memories" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "memories: owner adds" ON public."memories" FOR INSERT TO authenticated WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "memories: owner changes" ON public."memories" FOR UPDATE TO authenticated USING ("user_id" = (SELECT auth.uid())) WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "memories: owner removes" ON public."memories" FOR DELETE TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "memories: service" ON public."memories" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."briefings" ENABLE ROW LEVEL SECURITY;
GRANT SELECT ON public."briefings" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."briefings" TO service_role;
CREATE POLICY "briefings: owner reads" ON public."briefings" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "briefings: service" ON public."briefings" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."diet_profile" ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."diet_profile" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."diet_profile" TO service_role;
CREATE POLICY "diet_profile: owner reads" ON public."diet_profile" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "diet_profile: owner adds" ON public."diet_profile" FOR INSERT TO authenticated WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "diet_profile: owner changes" ON public."diet_profile" FOR UPDATE TO authenticated USING ("user_id" = (SELECT auth.uid())) WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "diet_profile: owner removes" ON public."diet_profile" FOR DELETE TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "diet_profile: service" ON public."diet_profile" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."meal_logs" ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."meal_logs" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."meal_logs" TO service_role;
CREATE POLICY "meal_logs: owner reads" ON public."meal_logs" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "meal_logs: owner adds" ON public."meal_logs" FOR INSERT TO authenticated WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "meal_logs: owner changes" ON public."meal_logs" FOR UPDATE TO authenticated USING ("user_id" = (SELECT auth.uid())) WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "meal_logs: owner removes" ON public."meal_logs" FOR DELETE TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "meal_logs: service" ON public."meal_logs" FOR ALL TO service_role USING (true) WITH CHECK (true);
GRANT SELECT ON public."diet_daily_totals" TO authenticated;
GRANT SELECT ON public."diet_daily_totals" TO service_role;
ALTER TABLE public."weight_logs" ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."weight_logs" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."weight_logs" TO service_role;
CREATE POLICY "weight_logs: owner reads" ON public."weight_logs" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "weight_logs: owner adds" ON public."weight_logs" FOR INSERT TO authenticated WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "weight_logs: owner changes" ON public."weight_logs" FOR UPDATE TO authenticated USING ("user_id" = (SELECT auth.uid())) WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "weight_logs: owner removes" ON public."weight_logs" FOR DELETE TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "weight_logs: service" ON public."weight_logs" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."workout_sessions" ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."workout_sessions" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."workout_sessions" TO service_role;
CREATE POLICY "workout_sessions: owner reads" ON public."workout_sessions" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "workout_sessions: owner adds" ON public."workout_sessions" FOR INSERT TO authenticated WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "workout_sessions: owner changes" ON public."workout_sessions" FOR UPDATE TO authenticated USING ("user_id" = (SELECT auth.uid())) WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "workout_sessions: owner removes" ON public."workout_sessions" FOR DELETE TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "workout_sessions: service" ON public."workout_sessions" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."workout_sets" ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."workout_sets" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."workout_sets" TO service_role;
CREATE POLICY "workout_sets: owner reads" ON public."workout_sets" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "workout_sets: owner adds" ON public."workout_sets" FOR INSERT TO authenticated WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "workout_sets: owner changes" ON public."workout_sets" FOR UPDATE TO authenticated USING ("user_id" = (SELECT auth.uid())) WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "workout_sets: owner removes" ON public."workout_sets" FOR DELETE TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "workout_sets: service" ON public."workout_sets" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."llm_calls" ENABLE ROW LEVEL SECURITY;
GRANT SELECT ON public."llm_calls" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."llm_calls" TO service_role;
CREATE POLICY "llm_calls: owner reads" ON public."llm_calls" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "llm_calls: service" ON public."llm_calls" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."game_augments" ENABLE ROW LEVEL SECURITY;
GRANT SELECT ON public."game_augments" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."game_augments" TO service_role;
CREATE POLICY "game_augments: signed-in users read" ON public."game_augments" FOR SELECT TO authenticated USING (true);
CREATE POLICY "game_augments: service" ON public."game_augments" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."ledger_entries" ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."ledger_entries" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."ledger_entries" TO service_role;
CREATE POLICY "ledger_entries: owner reads" ON public."ledger_entries" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "ledger_entries: owner adds" ON public."ledger_entries" FOR INSERT TO authenticated WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "ledger_entries: owner changes" ON public."ledger_entries" FOR UPDATE TO authenticated USING ("user_id" = (SELECT auth.uid())) WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "ledger_entries: owner removes" ON public."ledger_entries" FOR DELETE TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "ledger_entries: service" ON public."ledger_entries" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."ledger_budgets" ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."ledger_budgets" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."ledger_budgets" TO service_role;
CREATE POLICY "ledger_budgets: owner reads" ON public."ledger_budgets" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "ledger_budgets: owner adds" ON public."ledger_budgets" FOR INSERT TO authenticated WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "ledger_budgets: owner changes" ON public."ledger_budgets" FOR UPDATE TO authenticated USING ("user_id" = (SELECT auth.uid())) WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "ledger_budgets: owner removes" ON public."ledger_budgets" FOR DELETE TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "ledger_budgets: service" ON public."ledger_budgets" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."instruments" ENABLE ROW LEVEL SECURITY;
GRANT SELECT ON public."instruments" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."instruments" TO service_role;
CREATE POLICY "instruments: signed-in users read" ON public."instruments" FOR SELECT TO authenticated USING (true);
CREATE POLICY "instruments: service" ON public."instruments" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."trades" ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."trades" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."trades" TO service_role;
CREATE POLICY "trades: owner reads" ON public."trades" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "trades: owner adds" ON public."trades" FOR INSERT TO authenticated WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "trades: owner changes" ON public."trades" FOR UPDATE TO authenticated USING ("user_id" = (SELECT auth.uid())) WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "trades: owner removes" ON public."trades" FOR DELETE TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "trades: service" ON public."trades" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."candles_daily" ENABLE ROW LEVEL SECURITY;
GRANT SELECT ON public."candles_daily" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."candles_daily" TO service_role;
CREATE POLICY "candles_daily: signed-in users read" ON public."candles_daily" FOR SELECT TO authenticated USING (true);
CREATE POLICY "candles_daily: service" ON public."candles_daily" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."news_items" ENABLE ROW LEVEL SECURITY;
GRANT SELECT ON public."news_items" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."news_items" TO service_role;
CREATE POLICY "news_items: signed-in users read" ON public."news_items" FOR SELECT TO authenticated USING (true);
CREATE POLICY "news_items: service" ON public."news_items" FOR ALL TO service_role USING (true) WITH CHECK (true);
ALTER TABLE public."webtoons" ENABLE ROW LEVEL SECURITY;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."webtoons" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON public."webtoons" TO service_role;
CREATE POLICY "webtoons: owner reads" ON public."webtoons" FOR SELECT TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "webtoons: owner adds" ON public."webtoons" FOR INSERT TO authenticated WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "webtoons: owner changes" ON public."webtoons" FOR UPDATE TO authenticated USING ("user_id" = (SELECT auth.uid())) WITH CHECK ("user_id" = (SELECT auth.uid()));
CREATE POLICY "webtoons: owner removes" ON public."webtoons" FOR DELETE TO authenticated USING ("user_id" = (SELECT auth.uid()));
CREATE POLICY "webtoons: service" ON public."webtoons" FOR ALL TO service_role USING (true) WITH CHECK (true);
