import { expect, it } from 'vitest';
import { canSubmit } from './signIn';

it.each([
  ['a@b.co', '12345', null, false], // five characters
  ['a@b.co', '123456', null, true],
  ['   ', '123456', null, false], // blank e-mail
  ['', '123456', null, false],
  ['  a@b.co  ', '123456', null, true],
  ['a@b.co', '123456', 'sign-in', false],
  ['a@b.co', '123456', 'sign-up', false],
  ['a@b.co', '     ', null, false], // spaces count but five are still too few
  ['a@b.co', '      ', null, true],
  ['a@b.co', '😀😀😀😀😀', null, false], // five characters, ten code units
] as const)('canSubmit(%j, %j, %s) is %s', (email, password, running, expected) => {
  expect(canSubmit(email, password, running)).toBe(expected);
});
