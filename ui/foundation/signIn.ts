// The sign-in form's rules.

export const MIN_PASSWORD_LENGTH = 6;

export type SignInAction = 'sign-in' | 'sign-up';

// Both buttons are enabled only with a non-blank e-mail, a password of at least six characters and no
// action under way. The password is counted in characters, as a person counts them.
export function canSubmit(email: string, password: string, running: SignInAction | null): boolean {
  return email.trim().length > 0 && Array.from(password).length >= MIN_PASSWORD_LENGTH && running === null;
}
