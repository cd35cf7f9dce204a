// Another application asks for consent: the browser entry, the consent page's calls, and the decided
// requests' addresses.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { clientFor, type RunningService, runServiceCommand, signedUpClient, startService } from '../support/service';

const SITE = 'http://127.0.0.1:4173';
const REDIRECT = 'https://client.example/callback';
const CHALLENGE = 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM';
let service: RunningService;
let clientId: string;

beforeAll(async () => {
  service = await startService({ siteUrl: SITE });
  const output = await runServiceCommand(service, ['--add-oauth-client', '느긋 리포트', REDIRECT]);
  clientId = /oauth-client id=(\S+)/.exec(output)![1]!;
});
afterAll(async () => {
  await service?.stop();
});

async function authorize(params: Record<string, string>): Promise<Response> {
  const query = new URLSearchParams({
    client_id: clientId,
    redirect_uri: REDIRECT,
    response_type: 'code',
    scope: 'openid email',
    state: 'st-1',
    code_challenge: CHALLENGE,
    code_challenge_method: 'S256',
    ...params,
  });
  // A browser navigation: no apikey header.
  return fetch(`${service.url}/auth/v1/oauth/authorize?${query}`, { redirect: 'manual' });
}

async function startRequest(): Promise<string> {
  const response = await authorize({});
  expect(response.status).toBe(302);
  const location = new URL(response.headers.get('location')!);
  expect(`${location.origin}${location.pathname}`).toBe(`${SITE}/oauth/consent`);
  return location.searchParams.get('authorization_id')!;
}

describe('the browser entry', () => {
  it('refuses unknown clients and unregistered addresses with JSON, other faults by redirect', async () => {
    const unknown = await authorize({ client_id: '00000000-0000-4000-8000-000000000000' });
    expect(unknown.status).toBe(400);
    expect((await unknown.json()).code).toBe('oauth_client_not_found');
    expect((await authorize({ redirect_uri: 'https://evil.example/cb' })).status).toBe(400);
    const noChallenge = await authorize({ code_challenge: '' });
    expect(noChallenge.status).toBe(302);
    const back = new URL(noChallenge.headers.get('location')!);
    expect(back.origin + back.pathname).toBe(REDIRECT);
    expect(back.searchParams.get('error')).toBe('invalid_request');
    expect(back.searchParams.get('state')).toBe('st-1');
  });
});

describe('the consent page calls', () => {
  it('shows the request, approves it, and answers the next request of the same client at once', async () => {
    const { client, userId, email } = await signedUpClient(service);
    const id = await startRequest();
    const { data, error } = await client.auth.oauth.getAuthorizationDetails(id);
    expect(error).toBeNull();
    expect(data).toMatchObject({
      authorization_id: id,
      redirect_uri: REDIRECT,
      client: { id: clientId, name: '느긋 리포트' },
      user: { id: userId, email },
      scope: 'openid email',
    });
    const approved = await client.auth.oauth.approveAuthorization(id, { skipBrowserRedirect: true });
    const redirect = new URL(approved.data!.redirect_url);
    expect(redirect.origin + redirect.pathname).toBe(REDIRECT);
    expect(redirect.searchParams.get('code')).toBeTruthy();
    expect(redirect.searchParams.get('state')).toBe('st-1');
    // Decided: a second decision is refused.
    expect((await client.auth.oauth.denyAuthorization(id, { skipBrowserRedirect: true })).error?.status).toBe(400);

    const next = await client.auth.oauth.getAuthorizationDetails(await startRequest());
    expect(next.data).not.toHaveProperty('authorization_id');
    expect(new URL((next.data as { redirect_url: string }).redirect_url).searchParams.get('code')).toBeTruthy();
  });

  it('denies with access_denied, and hides requests from other users', async () => {
    const first = await signedUpClient(service);
    const second = await signedUpClient(service);
    const id = await startRequest();
    expect((await first.client.auth.oauth.getAuthorizationDetails(id)).error).toBeNull();
    const stolen = await second.client.auth.oauth.getAuthorizationDetails(id);
    expect(stolen.error?.status).toBe(404);
    expect((await second.client.auth.oauth.approveAuthorization(id, { skipBrowserRedirect: true })).error?.status).toBe(404);

    const denied = await first.client.auth.oauth.denyAuthorization(id, { skipBrowserRedirect: true });
    const redirect = new URL(denied.data!.redirect_url);
    expect(redirect.searchParams.get('error')).toBe('access_denied');
    expect(redirect.searchParams.get('error_description')).toBe('User denied the request');
  });

  it('needs a signed-in user', async () => {
    const { error } = await clientFor(service).auth.oauth.getAuthorizationDetails(await startRequest());
    expect(error).not.toBeNull();
  });
});

describe('onboarding a local account', () => {
  it('marks the profile onboarded through the one-shot command', async () => {
    const { client, email } = await signedUpClient(service);
    expect(await runServiceCommand(service, ['--mark-onboarded', email])).toContain('onboarded');
    const { data } = await client.from('profiles').select('onboarded_at').single();
    expect(data!.onboarded_at).not.toBeNull();
    await expect(runServiceCommand(service, ['--mark-onboarded', 'nobody@example.com'])).rejects.toThrow();
  });
});
