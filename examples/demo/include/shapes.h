/*
 * Declares shapes that report their area through a virtual call on Shape.
 */
#ifndef SHAPES_H
#define SHAPES_H

struct Shape {
  virtual ~Shape() = default;
  virtual double area() const = 0;
};

struct Square : Shape {
  explicit Square(double s) : side(s) {}
  double area() const { return side * side; }
  double side;
};

#endif
