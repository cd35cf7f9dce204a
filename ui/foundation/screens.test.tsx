import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { ConsentScreen } from './ConsentScreen';
import { useProfile } from './ProfileProvider';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  window.history.replaceState(null, '', '/');
});

it('reports reading the profile outside its provider as a programming error', () => {
  function Reader() {
    useProfile();
    return null;
  }
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => render(<Reader />)).toThrow('ProfileProvider 안에서만 쓸 수 있어요');
});

it.each([
  ['/oauth/consent', '요청 정보(authorization_id)가 없어요. 연결을 처음부터 다시 시작해 주세요.'],
  ['/oauth/consent?authorization_id=', '요청 정보(authorization_id)가 없어요. 연결을 처음부터 다시 시작해 주세요.'],
  // An id that would walk the call to another endpoint never reaches the service.
  ['/oauth/consent?authorization_id=..%2F..%2Flogout', '요청을 찾지 못했어요. 시간이 지났을 수 있어요.'],
])('the consent page at %s fails without asking the service', async (address, message) => {
  const fetch = vi.spyOn(globalThis, 'fetch');
  window.history.replaceState(null, '', address);
  render(<ConsentScreen />);
  expect(await screen.findByRole('heading', { name: '연결하지 못했어요' })).toBeTruthy();
  expect(screen.getByText(message)).toBeTruthy();
  expect(screen.queryByRole('button')).toBeNull();
  expect(fetch).not.toHaveBeenCalled();
});
