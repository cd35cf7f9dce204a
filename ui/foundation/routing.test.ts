import { describe, expect, it } from 'vitest';
import { decideRoute, isMiniMode, isProfileLoading, type RouteInputs } from './routing';

const ready: RouteInputs = {
  sessionLoading: false,
  signedIn: true,
  profileLoading: false,
  onboarded: true,
  path: '/',
  mini: false,
};

describe('decideRoute', () => {
  it.each<[string, Partial<RouteInputs>, string]>([
    ['session loading', { sessionLoading: true, signedIn: false }, 'blank'],
    ['profile loading', { profileLoading: true }, 'blank'],
    ['profile loading wins over consent', { profileLoading: true, path: '/oauth/consent' }, 'blank'],
    ['no session', { signedIn: false, onboarded: false }, 'sign-in'],
    ['no session on the consent path', { signedIn: false, path: '/oauth/consent' }, 'sign-in'],
    ['consent before onboarding', { onboarded: false, path: '/oauth/consent' }, 'consent'],
    ['consent in mini mode', { mini: true, path: '/oauth/consent' }, 'consent'],
    ['consent path must match exactly', { path: '/oauth/consent/' }, 'main'],
    ['onboarded', {}, 'main'],
    ['onboarded in mini mode', { mini: true }, 'mini'],
    ['not onboarded', { onboarded: false }, 'handoff'],
    ['not onboarded in mini mode', { onboarded: false, mini: true }, 'handoff'],
  ])('%s', (_name, change, expected) => {
    expect(decideRoute({ ...ready, ...change })).toBe(expected);
  });
});

describe('isProfileLoading', () => {
  it.each([
    [{ userId: null, reading: true, hasRow: false, hasError: false }, false],
    [{ userId: 'u', reading: false, hasRow: false, hasError: false }, true], // first read not answered yet
    [{ userId: 'u', reading: true, hasRow: true, hasError: false }, true], // reload under way
    [{ userId: 'u', reading: false, hasRow: true, hasError: false }, false],
    [{ userId: 'u', reading: false, hasRow: false, hasError: true }, false],
  ])('%j → %s', (state, expected) => {
    expect(isProfileLoading(state)).toBe(expected);
  });
});

describe('isMiniMode', () => {
  it.each([
    [{ search: '?mini=1', inHost: false, label: null }, true],
    [{ search: '?a=b&mini=1', inHost: true, label: 'main' }, true],
    [{ search: '?mini=true', inHost: false, label: null }, false],
    [{ search: '?mini=0', inHost: true, label: 'mini' }, true], // the label still decides in the host
    [{ search: '', inHost: false, label: 'mini' }, false], // a label outside the host means nothing
    [{ search: '', inHost: true, label: 'mini' }, true],
    [{ search: '', inHost: true, label: 'main' }, false],
    [{ search: '', inHost: true, label: null }, false],
  ])('%j → %s', (inputs, expected) => {
    expect(isMiniMode(inputs)).toBe(expected);
  });
});
