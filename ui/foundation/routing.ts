// Which screen fills the window. Pure rules: the shell feeds them the session, the profile, the
// address and the host's window label, and draws what they answer.

export type Route = 'blank' | 'sign-in' | 'consent' | 'handoff' | 'mini' | 'main';

export const CONSENT_PATH = '/oauth/consent';

export interface RouteInputs {
  sessionLoading: boolean;
  signedIn: boolean;
  profileLoading: boolean;
  onboarded: boolean;
  path: string;
  mini: boolean;
}

// The first rule that matches wins. Consent comes before onboarding so that a user who has not
// finished onboarding can still answer another application's request.
export function decideRoute(inputs: RouteInputs): Route {
  if (inputs.sessionLoading || inputs.profileLoading) return 'blank';
  if (!inputs.signedIn) return 'sign-in';
  if (inputs.path === CONSENT_PATH) return 'consent';
  if (inputs.onboarded) return inputs.mini ? 'mini' : 'main';
  return 'handoff';
}

// The profile counts as loading while a signed-in user's read is under way, or before the first read
// has answered with either a row or an error.
export function isProfileLoading(state: {
  userId: string | null;
  reading: boolean;
  hasRow: boolean;
  hasError: boolean;
}): boolean {
  if (state.userId === null) return false;
  return state.reading || (!state.hasRow && !state.hasError);
}

// Mini mode: the `mini=1` query wins (it works in a plain browser too); otherwise only the host's
// window labelled `mini` is the mini window, and an unreadable label is not.
export function isMiniMode(inputs: { search: string; inHost: boolean; label: string | null }): boolean {
  if (new URLSearchParams(inputs.search).get('mini') === '1') return true;
  if (!inputs.inHost) return false;
  return inputs.label === 'mini';
}
