-- A row of a user's own may point only at that user's own rows. Before this, a signed-in user could
-- add a message to another user's conversation (or a set to another user's workout), and that user's
-- delete of the conversation then took the row with it. The policies that let a user add or change
-- rows now also check who owns the row a reference points at.
ALTER POLICY "messages: owner adds" ON public."messages"
  WITH CHECK ("user_id" = (SELECT auth.uid()) AND EXISTS (SELECT 1 FROM public."conversations" r WHERE r."id" = "messages"."conversation_id" AND r."user_id" = (SELECT auth.uid())));
ALTER POLICY "messages: owner changes" ON public."messages"
  WITH CHECK ("user_id" = (SELECT auth.uid()) AND EXISTS (SELECT 1 FROM public."conversations" r WHERE r."id" = "messages"."conversation_id" AND r."user_id" = (SELECT auth.uid())));
ALTER POLICY "memories: owner adds" ON public."memories"
  WITH CHECK ("user_id" = (SELECT auth.uid()) AND ("memories"."message_id" IS NULL OR EXISTS (SELECT 1 FROM public."messages" r WHERE r."id" = "memories"."message_id" AND r."user_id" = (SELECT auth.uid()))));
ALTER POLICY "memories: owner changes" ON public."memories"
  WITH CHECK ("user_id" = (SELECT auth.uid()) AND ("memories"."message_id" IS NULL OR EXISTS (SELECT 1 FROM public."messages" r WHERE r."id" = "memories"."message_id" AND r."user_id" = (SELECT auth.uid()))));
ALTER POLICY "workout_sets: owner adds" ON public."workout_sets"
  WITH CHECK ("user_id" = (SELECT auth.uid()) AND EXISTS (SELECT 1 FROM public."workout_sessions" r WHERE r."id" = "workout_sets"."session_id" AND r."user_id" = (SELECT auth.uid())));
ALTER POLICY "workout_sets: owner changes" ON public."workout_sets"
  WITH CHECK ("user_id" = (SELECT auth.uid()) AND EXISTS (SELECT 1 FROM public."workout_sessions" r WHERE r."id" = "workout_sets"."session_id" AND r."user_id" = (SELECT auth.uid())));
