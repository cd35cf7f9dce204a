import type { SupabaseClient } from '@supabase/supabase-js';
import { PROFILE_COLUMNS, isProfile, type Profile, type ProfileChanges } from './profile';
import { supabase } from './service';
import { errorSentence, failWith } from './serviceErrors';

export type ProfileRead = { ok: true; row: Profile } | { ok: false; error: string };

// Reads the signed-in user's one row. The service returns only the caller's own rows, so no user
// filter is sent.
export async function readProfile(client: SupabaseClient = supabase): Promise<ProfileRead> {
  const { data, error } = await client.from('profiles').select(PROFILE_COLUMNS).single();
  if (error || !isProfile(data)) return { ok: false, error: errorSentence('프로필을 불러오지 못했어요', error) };
  return { ok: true, row: data };
}

// Updates the row by id, stamping `updated_at`, and answers the row as the service now holds it.
export async function updateProfile(
  id: string,
  changes: ProfileChanges,
  client: SupabaseClient = supabase,
): Promise<Profile> {
  const { data, error } = await client
    .from('profiles')
    .update({ ...changes, updated_at: new Date().toISOString() })
    .eq('id', id)
    .select(PROFILE_COLUMNS)
    .single();
  if (error || !isProfile(data)) failWith('저장하지 못했어요', error);
  return data;
}
