import { isWellFormedRequestId, readDecision, readDetails, REQUEST_NOT_FOUND } from './consent';
import type { DecisionOutcome, DetailsOutcome } from './consent';
import { supabase } from './service';

// The consent page's three calls to the service's Auth, each with the user's access token.

export async function fetchRequestDetails(id: string): Promise<DetailsOutcome> {
  if (!isWellFormedRequestId(id)) return { kind: 'error', message: REQUEST_NOT_FOUND };
  try {
    const { data, error } = await supabase.auth.oauth.getAuthorizationDetails(id);
    return readDetails(data, error);
  } catch (error) {
    return readDetails(null, error);
  }
}

export async function decideRequest(id: string, decision: 'approve' | 'deny'): Promise<DecisionOutcome> {
  if (!isWellFormedRequestId(id)) return readDecision(null, null);
  // The page moves to the answer's address itself, after checking it.
  const options = { skipBrowserRedirect: true };
  try {
    const { data, error } =
      decision === 'approve'
        ? await supabase.auth.oauth.approveAuthorization(id, options)
        : await supabase.auth.oauth.denyAuthorization(id, options);
    return readDecision(data, error);
  } catch (error) {
    return readDecision(null, error);
  }
}
