import { describe, expect, it } from 'vitest';
import { isWellFormedRequestId, readDecision, readDetails, requestIdOf } from './consent';

describe('requestIdOf', () => {
  it.each([
    ['?authorization_id=abc123', 'abc123'],
    ['?x=1&authorization_id=abc', 'abc'],
    ['?authorization_id=', null],
    ['', null],
  ])('%s → %s', (search, expected) => {
    expect(requestIdOf(search)).toBe(expected);
  });

  it.each([
    ['a1B2c3d4e5f6g7h8i9j0k1l2m3n4o5p6', true],
    ['2b1e1c2e-8f5d-4d0c-9d5e-1f2a3b4c5d6e', true],
    ['../../logout', false],
    ['..', false],
    ['abc?action=x', false],
    ['abc%2F..', false],
  ])('%s is well formed: %s', (id, expected) => {
    expect(isWellFormedRequestId(id)).toBe(expected);
  });
});

describe('readDetails', () => {
  const pending = {
    authorization_id: 'abc',
    redirect_uri: 'https://client.example/cb',
    client: { id: 'c', name: '주식 앱' },
    scope: 'openid email',
  };

  it.each([
    ['a pending request', pending, null, { kind: 'details', clientName: '주식 앱', redirectUri: 'https://client.example/cb' }],
    ['no redirect_uri', { ...pending, redirect_uri: '' }, null, { kind: 'details', clientName: '주식 앱', redirectUri: null }],
    ['already decided', { redirect_url: 'https://client.example/cb?code=1' }, null, { kind: 'redirect', url: 'https://client.example/cb?code=1' }],
    ['a redirect beside a pending id is not a decision', { ...pending, redirect_url: 'https://x/' }, null, { kind: 'details', clientName: '주식 앱', redirectUri: 'https://client.example/cb' }],
    ['a service error', null, { message: 'OAuth authorization not found' }, { kind: 'error', message: 'OAuth authorization not found' }],
    ['an empty answer', {}, null, { kind: 'error', message: '요청을 찾지 못했어요. 시간이 지났을 수 있어요.' }],
    ['no answer at all', null, null, { kind: 'error', message: '요청을 찾지 못했어요. 시간이 지났을 수 있어요.' }],
    ['a script address is never followed', { redirect_url: 'javascript:alert(1)' }, null, { kind: 'error', message: '요청을 찾지 못했어요. 시간이 지났을 수 있어요.' }],
  ])('%s', (_name, data, error, expected) => {
    expect(readDetails(data, error)).toEqual(expected);
  });
});

describe('readDecision', () => {
  it.each([
    ['approved', { redirect_url: 'https://client.example/cb?code=9' }, null, { kind: 'redirect', url: 'https://client.example/cb?code=9' }],
    ['a native app scheme', { redirect_url: 'stockapp://cb?code=9' }, null, { kind: 'redirect', url: 'stockapp://cb?code=9' }],
    ['a service error', null, { message: 'authorization request cannot be processed' }, { kind: 'error', message: 'authorization request cannot be processed' }],
    ['an empty answer', {}, null, { kind: 'error', message: '처리하지 못했어요' }],
    ['a script address', { redirect_url: 'javascript:alert(1)' }, null, { kind: 'error', message: '처리하지 못했어요' }],
  ])('%s', (_name, data, error, expected) => {
    expect(readDecision(data, error)).toEqual(expected);
  });
});
