import { avatarBox, pictureFor, pictureNameOf, type MascotLook, type PictureName } from './mascot';

export type MascotVariant = 'full' | 'avatar';

export interface MascotProps {
  /** A named picture; it wins over the look when both are given. */
  name?: PictureName;
  look?: MascotLook;
  variant?: MascotVariant;
  /** The box side (full) or the circle's diameter (avatar), in px. */
  size: number;
  className?: string;
}

const ALT = '느긋이';

/**
 * Draws 느긋이 as a whole figure or as a round face crop. Asking for a picture that does not exist
 * throws while rendering, so pass only normalised looks or fixed names.
 */
export function Mascot({ name, look, variant = 'full', size, className }: MascotProps) {
  const picture = pictureFor(name ?? (look ? pictureNameOf(look) : 'master'));
  const extra = className ? ` ${className}` : '';

  if (variant === 'full') {
    return (
      <img
        className={`neugeuti-full${extra}`}
        src={picture.url}
        alt={ALT}
        width={size}
        height={size}
        draggable={false}
        style={{ width: size, height: size }}
      />
    );
  }

  const box = avatarBox(picture.centre, size);
  return (
    <span className={`neugeuti-avatar${extra}`} style={{ width: size, height: size }}>
      <img
        src={picture.url}
        alt={ALT}
        draggable={false}
        style={{ left: box.left, top: box.top, width: box.side, height: box.side }}
      />
    </span>
  );
}
