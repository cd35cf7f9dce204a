import { supabase } from './service';
import { authErrorMessage } from './serviceErrors';

// Each call answers the sentence to show on failure, or null. A success shows nothing: the screen
// changes when the service reports the session.

export async function signIn(email: string, password: string): Promise<string | null> {
  const { error } = await supabase.auth.signInWithPassword({ email, password });
  return error ? authErrorMessage(error) : null;
}

export async function signUp(email: string, password: string): Promise<string | null> {
  const { error } = await supabase.auth.signUp({ email, password });
  return error ? authErrorMessage(error) : null;
}

// Sign-out failures are not reported: the window changes only when the session does.
export async function signOut(): Promise<void> {
  try {
    await supabase.auth.signOut();
  } catch {
    // Nothing to tell the user; the session tracking decides what is shown.
  }
}
