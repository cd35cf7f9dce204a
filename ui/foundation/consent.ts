// The consent page's rules: reading the request id from the address and making sense of the service's
// answers. The calls themselves are in consentData.ts.

export const MISSING_REQUEST = '요청 정보(authorization_id)가 없어요. 연결을 처음부터 다시 시작해 주세요.';
export const REQUEST_NOT_FOUND = '요청을 찾지 못했어요. 시간이 지났을 수 있어요.';
export const DECISION_FAILED = '처리하지 못했어요';

// The request id as the address carries it, or null when it is missing or empty.
export function requestIdOf(search: string): string | null {
  const id = new URLSearchParams(search).get('authorization_id');
  return id === null || id === '' ? null : id;
}

// The id goes into the path of calls made with the user's token, so only the characters real request
// ids use are accepted: anything else ("../logout", "x?y") could point the call somewhere else.
export function isWellFormedRequestId(id: string): boolean {
  return /^[A-Za-z0-9_-]{1,128}$/.test(id);
}

export type DetailsOutcome =
  | { kind: 'error'; message: string }
  | { kind: 'redirect'; url: string }
  | { kind: 'details'; clientName: string; redirectUri: string | null };

function record(value: unknown): Record<string, unknown> | null {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : null;
}

function text(value: unknown): string | null {
  return typeof value === 'string' && value.length > 0 ? value : null;
}

// A redirect must stay a navigation: a `javascript:` or `data:` address would run in this page with
// the user's session instead of leaving it.
export function isSafeRedirect(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  return !['javascript:', 'data:', 'vbscript:', 'blob:'].includes(parsed.protocol);
}

function messageOf(error: unknown): string | null {
  return text(record(error)?.message);
}

// 1. An error or an empty answer shows the service's message, or the not-found sentence.
// 2. A `redirect_url` without an `authorization_id` means the request was decided already.
// 3. Anything else is a request waiting for the user's answer.
export function readDetails(data: unknown, error: unknown): DetailsOutcome {
  const answer = record(data);
  if (error || answer === null || Object.keys(answer).length === 0) {
    return { kind: 'error', message: messageOf(error) ?? REQUEST_NOT_FOUND };
  }
  const redirect = text(answer.redirect_url);
  if (redirect !== null && !('authorization_id' in answer)) {
    return isSafeRedirect(redirect) ? { kind: 'redirect', url: redirect } : { kind: 'error', message: REQUEST_NOT_FOUND };
  }
  return {
    kind: 'details',
    clientName: text(record(answer.client)?.name) ?? '',
    redirectUri: text(answer.redirect_uri),
  };
}

export type DecisionOutcome = { kind: 'error'; message: string } | { kind: 'redirect'; url: string };

// After approve or deny the service answers where to send the browser; without that address the
// decision failed as far as the user can tell.
export function readDecision(data: unknown, error: unknown): DecisionOutcome {
  const redirect = error ? null : text(record(data)?.redirect_url);
  if (redirect === null || !isSafeRedirect(redirect)) {
    return { kind: 'error', message: messageOf(error) ?? DECISION_FAILED };
  }
  return { kind: 'redirect', url: redirect };
}
